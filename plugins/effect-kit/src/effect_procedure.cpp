/*
 * Holds the steps that effect procedures share. `readParameters` reads and range-checks each
 * declared parameter and returns their values in table order. `framedCopy` copies the source's
 * merged picture into a larger transparent document and calls the decorator. It closes the source
 * only after every step succeeds. `Descriptors` builds action descriptors by calling application
 * objects and plays them with ExecuteAction.
 */
#include "effect_kit/effect_procedure.h"

#include "automation/error.h"
#include "automation/server.h"

#include <string>

namespace effect_kit {

using automation::Array;
using automation::Value;

namespace {

Value newObject(const char* progId) { return Value(automation::createObject(progId)); }

std::string rangeText(const ParameterDeclaration& declared)
{
    return std::to_string(declared.low) + " 到 " + std::to_string(declared.high);
}

}  // namespace

std::vector<std::int32_t> readParameters(const automation::Collection& parameters,
                                         std::span<const ParameterDeclaration> table, const char* plugin,
                                         const char* source)
{
    std::vector<std::int32_t> values;
    for (const ParameterDeclaration& declared : table) {
        // This text, naming the plug-in and key, begins every error raised for this parameter.
        const std::string name = std::string(plugin) + " 参数“" + declared.key + "”";
        std::int32_t value = 0;
        try {
            const automation::Value given = parameters.item(declared.key);
            // A Switch is read as a bool and stored as 1 or 0; any other kind is converted to an
            // int32. Conversion failures are caught below along with lookup failures.
            value = declared.kind == ParameterKind::Switch ? std::int32_t{given.toBool()} : given.toInt32();
        } catch (const automation::Error& e) {
            // The collection refuses a key it does not hold with InvalidArgument.
            if (e.number() == automation::InvalidArgument)
                automation::raise(e.number(), source, std::string("缺少 ") + name);
            automation::raise(e.number(), source, name + "：" + e.description());
        }
        // Both bounds are inclusive: with low 0 and high 100, 100 passes and 101 fails. This is
        // outside the try, so its error is not wrapped a second time.
        if (value < declared.low || value > declared.high)
            automation::raise(automation::InvalidArgument, source,
                              name + "为 " + std::to_string(value) + "，必须在 " + rangeText(declared) + " 之间");
        values.push_back(value);
    }
    return values;
}

Value framedCopy(const Value& application, const Value& source, std::int32_t margin,
                 const std::function<void(const Value&)>& decorate)
{
    // Set before any size is read or passed, so Width, Height, the new document's size and the
    // Translate offsets below all use the same units.
    application.get("Preferences").let("RulerUnits", 1);
    const double width = source.get("Width").toDouble(), height = source.get("Height").toDouble();
    // The corners of the whole source, starting at the top left: (0,0), (0,h), (w,h), (w,0).
    const Value whole = Array{Array{0.0, 0.0}, Array{0.0, height}, Array{width, height}, Array{width, 0.0}};
    source.get("Selection").call("Select", {whole});
    // Merged, so that a link after another one starts from the whole picture that link made.
    source.get("Selection").call("Copy", {automation::True});

    // Each side grows by twice the margin; a 16 × 16 source with margin 5 gives 26 × 26.
    const Value result = application.get("Documents").call("Add", {width + 2.0 * margin, height + 2.0 * margin});
    // The try starts only after the document exists, so a failure in Add leaves nothing to close.
    try {
        // Swap the opaque initial background for a transparent layer, so the margin stays clear.
        result.get("ArtLayers").call("Add");
        result.get("ArtLayers").call("Item", {2}).call("Delete");
        // The paste lands in the source-sized area at the top left, and the translation then moves
        // it into the middle. For example, with margin 5 a 16-pixel picture covers 5 to 20 of 26.
        result.get("Selection").call("Select", {whole});
        result.call("Paste");
        result.get("ActiveLayer").call("Translate", {margin, margin});
        // Runs before the source is closed, so if decorate throws the source is still open.
        decorate(result);
        source.call("Close", {2});
    } catch (...) {
        // Nobody else can reach the new document once this call fails.
        try {
            result.call("Close", {2});
        } catch (const automation::Error&) {
        }
        // Rethrows the original failure; an error from Close is swallowed so that it cannot
        // replace it.
        throw;
    }
    return result;
}

// Turns a four-character code into the application's type id; every descriptor key goes through
// here.
Value Descriptors::id(const char* code) const { return application_.call("CharIDToTypeID", {code}); }

Value Descriptors::descriptor() const { return newObject("Photoshop.ActionDescriptor"); }

Value Descriptors::colour(std::int32_t bgr) const
{
    const Value rgb = descriptor();
    // The channels are taken from the 0x00BBGGRR value, red from the low byte.
    rgb.call("PutDouble", {id("Rd  "), static_cast<double>(bgr & 0xFF)});
    rgb.call("PutDouble", {id("Grn "), static_cast<double>((bgr >> 8) & 0xFF)});
    rgb.call("PutDouble", {id("Bl  "), static_cast<double>((bgr >> 16) & 0xFF)});
    return rgb;
}

Value Descriptors::linearContour() const
{
    const Value contour = descriptor();
    contour.call("PutString", {id("Nm  "), "线性"});
    const Value curve = newObject("Photoshop.ActionList");
    // Two points, (0,0) and (255,255), make up the whole curve.
    for (const double corner : {0.0, 255.0}) {
        const Value point = descriptor();
        point.call("PutDouble", {id("Hrzn"), corner});
        point.call("PutDouble", {id("Vrtc"), corner});
        curve.call("PutObject", {id("CrPt"), point});
    }
    contour.call("PutList", {id("Crv "), curve});
    return contour;
}

void Descriptors::setLayerEffects(const char* key, const Value& effect) const
{
    const Value target = newObject("Photoshop.ActionReference");
    target.call("PutProperty", {id("Prpr"), id("Lefx")});
    target.call("PutEnumerated", {id("Lyr "), id("Ordn"), id("Trgt")});
    const Value top = descriptor();
    top.call("PutReference", {id("null"), target});
    const Value effects = descriptor();
    effects.call("PutUnitDouble", {id("Scl "), id("#Prc"), 100.0});
    // `key` serves as both the descriptor key and the class of `effect`.
    effects.call("PutObject", {id(key), id(key), effect});
    top.call("PutObject", {id("T   "), id("Lefx"), effects});
    // The last argument is an empty Value.
    application_.call("ExecuteAction", {id("setd"), top, Value()});
}

}  // namespace effect_kit

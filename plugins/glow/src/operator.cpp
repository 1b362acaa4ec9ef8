#include "operator.h"

#include "glow/glow_parameters.h"

#include "effect_kit/effect_procedure.h"

#include "automation/error.h"
#include "automation/server.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace glow::Operator {

using automation::Array;
using automation::Value;

namespace {

constexpr const char* kSource = "GlowPlugin";

// A flashing glow shows its first phase unless the caller asks for another: the batch does,
// when it writes a flashing glow's four phases as frames.
constexpr const char* kPhaseKey = "Phase";

struct Rgb {
    std::int32_t red, green, blue;
};

// Colours arrive as 0x00BBGGRR; division truncates toward zero, as the colour's producers expect.
Rgb split(std::int32_t colour)
{
    return {colour & 0xFF, (colour / 256) & 0xFF, (colour / 65536) & 0xFF};
}

std::int32_t offset(std::int32_t value, std::int32_t delta)
{
    std::int32_t result = 0;
    if (__builtin_add_overflow(value, delta, &result))
        automation::raise(automation::Overflow, kSource);
    return result;
}

// The table as the procedure checks it: a colour outside the declared range has always been
// taken (its low bytes, as the colour's producers divide), and saved chains may hold one.
constexpr auto kAccepted = [] {
    auto table = kParameters;
    table[kColour].low = std::numeric_limits<std::int32_t>::min();
    table[kColour].high = std::numeric_limits<std::int32_t>::max();
    return table;
}();

// The phase a flashing glow is drawn at, when the caller names one; any whole number counts
// round the four phases.
std::int32_t phaseOf(const automation::Collection& parameters)
{
    if (!parameters.contains(kPhaseKey))
        return 0;
    try {
        return parameters.item(kPhaseKey).toInt32();
    } catch (const automation::Error& e) {
        automation::raise(e.number(), kSource, std::string("Glow 参数“") + kPhaseKey + "”：" + e.description());
    }
}

Value newObject(const char* progId) { return Value(automation::createObject(progId)); }

// Closes a document without saving, if it is still open; the failure being handled matters
// more than one in closing.
void closeUnsaved(const Value& document)
{
    try {
        document.call("Close", {2});
    } catch (const automation::Error&) {
    }
}

double widthOf(const Value& document) { return document.get("Width").toDouble(); }
double heightOf(const Value& document) { return document.get("Height").toDouble(); }

// The whole canvas of `document` as a selection region; the size is read at each use.
Value wholeCanvasOf(const Value& document)
{
    const double w = widthOf(document), h = heightOf(document);
    return Array{Array{0.0, 0.0}, Array{0.0, h}, Array{w, h}, Array{w, 0.0}};
}

}  // namespace

GlowStrength modulate(std::int32_t opacity, std::int32_t length, bool flash, std::int32_t phase)
{
    if (!flash)
        return {opacity, length};
    switch (((phase % 4) + 4) % 4) {
    case 1: return {offset(opacity, 10), offset(length, 1)};
    case 3: return {offset(opacity, -10), offset(length, -1)};
    default: return {opacity, length};
    }
}

Value GlowDocument(const Value& application, const Value& source, const automation::Collection& parameters)
{
    // Every parameter is read and checked before the engine is touched, so a bad collection
    // changes nothing and leaves no half-made document behind.
    const std::vector<std::int32_t> values = effect_kit::readParameters(parameters, kAccepted, "Glow", kSource);
    const bool flash = values[kFlash] != 0;
    const std::int32_t opacity = values[kOpacity], length = values[kLength], colour = values[kColour];
    const std::int32_t phase = phaseOf(parameters);
    // A flash's stronger and weaker phases stop at the ends of the ranges: a glow set to 95 %
    // flashes up to 100 %, not to a value the engine refuses.
    GlowStrength strength = modulate(opacity, length, flash, phase);
    strength.opacity = std::clamp(strength.opacity, 0, 100);
    strength.size = std::clamp(strength.size, 0, kLargestGlow);

    application.get("Preferences").let("RulerUnits", 1);
    if (widthOf(source) == 1 && heightOf(source) == 1)
        return source;

    source.get("Selection").call("Select", {wholeCanvasOf(source)});
    // Merged, so that a link after another one starts from the whole picture that link made,
    // its tint and glow included, not from the one layer that happens to be active.
    source.get("Selection").call("Copy", {automation::True});

    const Value result = application.get("Documents").call("Add", {widthOf(source) + 10, heightOf(source) + 10});
    try {
        // Swap the opaque initial background for a transparent layer, so the margin stays clear.
        result.get("ArtLayers").call("Add");
        result.get("ArtLayers").call("Item", {2}).call("Delete");
        result.get("Selection").call("Select", {wholeCanvasOf(source)});
        result.call("Paste");
        result.get("ActiveLayer").call("Translate", {5, 5});

        SelectSimilarAtOrigin(application);
        result.get("Selection").call("Invert");

        result.get("ArtLayers").call("Add");
        const Rgb tint = split(colour);
        const Value rgb = newObject("Photoshop.RGBColor");
        rgb.let("Blue", tint.blue);
        rgb.let("Green", tint.green);
        rgb.let("Red", tint.red);
        result.get("Selection").call("Fill", {rgb});
        result.get("ActiveLayer").let("Opacity", strength.opacity);

        result.set("ActiveLayer", result.get("Layers", {2}));
        ApplyOuterGlow(application, colour, strength.size);

        source.call("Close", {2});
    } catch (...) {
        // Nobody else can reach the new document once this call fails, so it must not stay
        // open in the engine for the rest of the run. The source stays open for its owner.
        closeUnsaved(result);
        throw;
    }
    return result;
}

void SelectSimilarAtOrigin(const Value& application)
{
    const auto id = [&](const char* code) { return application.call("CharIDToTypeID", {code}); };

    const Value descriptor = newObject("Photoshop.ActionDescriptor");
    const Value target = newObject("Photoshop.ActionReference");
    target.call("PutProperty", {id("Chnl"), id("fsel")});
    descriptor.call("PutReference", {id("null"), target});

    const Value point = newObject("Photoshop.ActionDescriptor");
    point.call("PutUnitDouble", {id("Hrzn"), id("#Pxl"), 0.0});
    point.call("PutUnitDouble", {id("Vrtc"), id("#Pxl"), 0.0});
    descriptor.call("PutObject", {id("T   "), id("Pnt "), point});
    descriptor.call("PutInteger", {id("Tlrn"), 20});
    descriptor.call("PutBoolean", {id("AntA"), automation::True});
    descriptor.call("PutBoolean", {id("Cntg"), automation::False});

    application.call("ExecuteAction", {id("setd"), descriptor, 3});
}

void ApplyOuterGlow(const Value& application, std::int32_t colour, const Value& size)
{
    const auto id = [&](const char* code) { return application.call("CharIDToTypeID", {code}); };
    const Rgb glow = split(colour);
    const double blur = size.toDouble();

    const Value descriptor = newObject("Photoshop.ActionDescriptor");
    const Value target = newObject("Photoshop.ActionReference");
    target.call("PutProperty", {id("Prpr"), id("Lefx")});
    target.call("PutEnumerated", {id("Lyr "), id("Ordn"), id("Trgt")});
    descriptor.call("PutReference", {id("null"), target});

    const Value effects = newObject("Photoshop.ActionDescriptor");
    effects.call("PutUnitDouble", {id("Scl "), id("#Prc"), 100.0});

    const Value outerGlow = newObject("Photoshop.ActionDescriptor");
    outerGlow.call("PutBoolean", {id("enab"), automation::True});
    outerGlow.call("PutEnumerated", {id("Md  "), id("BlnM"), id("Scrn")});
    const Value rgb = newObject("Photoshop.ActionDescriptor");
    rgb.call("PutDouble", {id("Rd  "), static_cast<double>(glow.red)});
    rgb.call("PutDouble", {id("Grn "), static_cast<double>(glow.green)});
    rgb.call("PutDouble", {id("Bl  "), static_cast<double>(glow.blue)});
    outerGlow.call("PutObject", {id("Clr "), id("RGBC"), rgb});
    outerGlow.call("PutUnitDouble", {id("Opct"), id("#Prc"), 75.0});
    outerGlow.call("PutEnumerated", {id("GlwT"), id("BETE"), id("SfBL")});
    outerGlow.call("PutUnitDouble", {id("Ckmt"), id("#Pxl"), 0.0});
    outerGlow.call("PutUnitDouble", {id("blur"), id("#Pxl"), blur});
    outerGlow.call("PutUnitDouble", {id("Nose"), id("#Prc"), 0.0});
    outerGlow.call("PutUnitDouble", {id("ShdN"), id("#Prc"), 0.0});
    outerGlow.call("PutBoolean", {id("AntA"), automation::False});

    const Value contour = newObject("Photoshop.ActionDescriptor");
    contour.call("PutString", {id("Nm  "), "默认值"});
    const Value curve = newObject("Photoshop.ActionList");
    for (const double corner : {0.0, 255.0}) {
        const Value point = newObject("Photoshop.ActionDescriptor");
        point.call("PutDouble", {id("Hrzn"), corner});
        point.call("PutDouble", {id("Vrtc"), corner});
        curve.call("PutObject", {id("CrPt"), point});
    }
    contour.call("PutList", {id("Crv "), curve});
    outerGlow.call("PutObject", {id("TrnS"), id("ShpC"), contour});
    outerGlow.call("PutUnitDouble", {id("Inpr"), id("#Prc"), 50.0});

    effects.call("PutObject", {id("OrGl"), id("OrGl"), outerGlow});
    descriptor.call("PutObject", {id("T   "), id("Lefx"), effects});

    // No dialog mode: the engine's own default applies, unlike the selection's explicit 3.
    application.call("ExecuteAction", {id("setd"), descriptor, Value()});
}

}  // namespace glow::Operator

/*
 * Applies the drop shadow: reads the parameters against the shared table, has framedCopy give the
 * picture a canvas grown by canvasMargin on each side, and in its callback builds one shadow
 * descriptor from those values and sets it as the layer's effects for the engine to draw.
 */
#include "drop_shadow_object.h"

#include "drop_shadow_parameters.h"

#include "effect_kit/effect_procedure.h"

namespace drop_shadow {

using automation::Value;

Value DropShadowEffect::run(const Value& application, const Value& document, const automation::Collection& parameters)
{
    // Read before framedCopy is called, so a failure here stops the run before that call.
    const auto values = effect_kit::readParameters(parameters, kParameters, kName, kSource);
    return effect_kit::framedCopy(
        application, document, canvasMargin(values[kDistance], values[kSize]), [&](const Value&) {
            const effect_kit::Descriptors d(application);
            const auto number = [&](const Value& shadow, const char* key, const char* unit, std::int32_t value) {
                shadow.call("PutUnitDouble", {d.id(key), d.id(unit), static_cast<double>(value)});
            };
            const Value shadow = d.descriptor();
            shadow.call("PutBoolean", {d.id("enab"), automation::True});
            shadow.call("PutEnumerated", {d.id("Md  "), d.id("BlnM"), d.id("Mltp")});
            shadow.call("PutObject", {d.id("Clr "), d.id("RGBC"), d.colour(values[kColour])});
            number(shadow, "Opct", "#Prc", values[kOpacity]);
            shadow.call("PutBoolean", {d.id("uglg"), automation::False});
            number(shadow, "lagl", "#Ang", values[kAngle]);
            number(shadow, "Dstn", "#Pxl", values[kDistance]);
            number(shadow, "Ckmt", "#Pxl", values[kSpread]);
            number(shadow, "blur", "#Pxl", values[kSize]);
            // Noise stays 0; the table has no parameter for it.
            number(shadow, "Nose", "#Prc", 0);
            shadow.call("PutBoolean", {d.id("AntA"), automation::False});
            shadow.call("PutObject", {d.id("TrnS"), d.id("ShpC"), d.linearContour()});
            d.setLayerEffects("DrSh", shadow);
        });
}

}  // namespace drop_shadow

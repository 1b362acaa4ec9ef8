/*
 * Runs the Stroke effect as the engine's stroke layer effect. readParameters checks all four
 * values against the table and fails before any engine call. framedCopy then copies the picture
 * onto a canvas grown by canvasMargin and calls back to build the stroke descriptor and apply it.
 */
#include "stroke_object.h"

#include "stroke_parameters.h"

#include "effect_kit/effect_procedure.h"

namespace stroke {

using automation::Value;

Value StrokeEffect::run(const Value& application, const Value& document, const automation::Collection& parameters)
{
    const auto values = effect_kit::readParameters(parameters, kParameters, kName, kSource);
    // Indexed by the Position value, which the table limits to 0 to 2; the order matches
    // kPositions and the cases of canvasMargin.
    static constexpr const char* kPositionCodes[] = {"OutF", "InsF", "CtrF"};
    return effect_kit::framedCopy(
        application, document, canvasMargin(values[kSize], values[kPosition]), [&](const Value&) {
            const effect_kit::Descriptors d(application);
            const Value stroke = d.descriptor();
            stroke.call("PutBoolean", {d.id("enab"), automation::True});
            stroke.call("PutEnumerated", {d.id("Styl"), d.id("FStl"), d.id(kPositionCodes[values[kPosition]])});
            stroke.call("PutEnumerated", {d.id("PntT"), d.id("FrFl"), d.id("SClr")});
            stroke.call("PutEnumerated", {d.id("Md  "), d.id("BlnM"), d.id("Nrml")});
            stroke.call("PutUnitDouble", {d.id("Opct"), d.id("#Prc"), static_cast<double>(values[kOpacity])});
            stroke.call("PutUnitDouble", {d.id("Sz  "), d.id("#Pxl"), static_cast<double>(values[kSize])});
            stroke.call("PutObject", {d.id("Clr "), d.id("RGBC"), d.colour(values[kColour])});
            d.setLayerEffects("FrFX", stroke);
        });
}

}  // namespace stroke

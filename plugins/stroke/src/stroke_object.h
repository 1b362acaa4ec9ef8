#pragma once

// The Stroke plug-in object: the picture copied onto a canvas large enough for the stroke,
// which the engine then draws as a layer effect.

#include "effect_kit/effect_object.h"

#include "automation/collection.h"
#include "automation/value.h"

namespace stroke {

struct StrokeEffect {
    static constexpr const char* kName = "Stroke";
    static constexpr const char* kSource = "StrokePlugin.Stroke";
    // Checks every parameter before it touches the engine; returns the new document and closes
    // `document`, or fails and leaves nothing new open.
    static automation::Value run(const automation::Value& application, const automation::Value& document,
                                 const automation::Collection& parameters);
};

using Stroke = effect_kit::EffectObject<StrokeEffect>;

}  // namespace stroke

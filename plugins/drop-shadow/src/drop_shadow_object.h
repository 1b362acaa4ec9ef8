#pragma once

// The Drop Shadow plug-in object: the picture copied onto a canvas large enough for the
// shadow, which the engine then draws as a layer effect.

#include "effect_kit/effect_object.h"

#include "automation/collection.h"
#include "automation/value.h"

namespace drop_shadow {

struct DropShadowEffect {
    static constexpr const char* kName = "DropShadow";
    static constexpr const char* kSource = "DropShadowPlugin.DropShadow";
    // Checks every parameter before it touches the engine; returns the new document and closes
    // `document`, or fails and leaves nothing new open.
    static automation::Value run(const automation::Value& application, const automation::Value& document,
                                 const automation::Collection& parameters);
};

using DropShadow = effect_kit::EffectObject<DropShadowEffect>;

}  // namespace drop_shadow

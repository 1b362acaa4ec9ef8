#pragma once

// The Drop Shadow control: its parameter fields, packed for the object.

#include "drop_shadow_parameters.h"

#include "effect_kit/effect_control.h"
#include "effect_kit/emblem.h"

namespace drop_shadow {

struct DropShadowControlTraits {
    static constexpr const char* kName = "DropShadow";
    static constexpr const char* kControlSource = "DropShadowcontrol.DropShadow";
    static constexpr const char* kHeading = "  投影";
    static constexpr auto& kTable = kParameters;
    static QImage emblem(int size) { return effect_kit::drawEmblem(size); }
};

using DropShadowControl = effect_kit::EffectControl<DropShadowControlTraits>;

}  // namespace drop_shadow

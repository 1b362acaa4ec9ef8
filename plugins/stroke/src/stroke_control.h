#pragma once

// The Stroke control: its parameter fields, packed for the object.

#include "stroke_parameters.h"

#include "effect_kit/effect_control.h"
#include "effect_kit/emblem.h"

namespace stroke {

struct StrokeControlTraits {
    static constexpr const char* kName = "Stroke";
    static constexpr const char* kControlSource = "Strokecontrol.Stroke";
    static constexpr const char* kHeading = "  描边";
    static constexpr auto& kTable = kParameters;
    static QImage emblem(int size) { return effect_kit::drawEmblem(size); }
};

using StrokeControl = effect_kit::EffectControl<StrokeControlTraits>;

}  // namespace stroke

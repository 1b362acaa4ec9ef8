#pragma once

// The Glow plug-in's parameters, read by its control (fields, defaults, packing), by its object
// (reading and checks) and by texmill-batch. The order is the order the control packs them in.

#include "effect_kit/parameters.h"

#include <array>

namespace glow {

enum Parameter { kFlash, kColour, kOpacity, kLength };

// The largest Outer Glow the engine draws, in pixels.
inline constexpr std::int32_t kLargestGlow = 250;

inline constexpr std::array<effect_kit::ParameterDeclaration, 4> kParameters{{
    {"Flash", effect_kit::ParameterKind::Switch, 0, 1, 1, "闪烁效果"},
    {"Color", effect_kit::ParameterKind::Colour, 0, 0xFFFFFF, 0xFF00FF, "发光颜色:"},
    {"Opacity", effect_kit::ParameterKind::Integer, 0, 100, 50, "发光不透明度%:"},
    {"Length", effect_kit::ParameterKind::Integer, 0, kLargestGlow, 6, "边缘发光范围:"},
}};

}  // namespace glow

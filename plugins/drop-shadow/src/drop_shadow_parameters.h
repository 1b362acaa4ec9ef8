#pragma once

// The Drop Shadow plug-in's parameters, read by its control and by its object.

#include "effect_kit/parameters.h"

#include <array>
#include <cstdint>

namespace drop_shadow {

enum Parameter { kColour, kOpacity, kAngle, kDistance, kSpread, kSize };

inline constexpr std::array<effect_kit::ParameterDeclaration, 6> kParameters{{
    {"Color", effect_kit::ParameterKind::Colour, 0, 0xFFFFFF, 0x000000, "投影颜色:"},
    {"Opacity", effect_kit::ParameterKind::Integer, 0, 100, 75, "不透明度%:"},
    {"Angle", effect_kit::ParameterKind::Integer, -180, 180, 120, "角度(度):"},
    {"Distance", effect_kit::ParameterKind::Integer, 0, 1000, 5, "距离(像素):"},
    {"Spread", effect_kit::ParameterKind::Integer, 0, 100, 0, "扩展%:"},
    {"Size", effect_kit::ParameterKind::Integer, 0, 250, 5, "大小(像素):"},
}};

// Pixels the canvas grows by on every side so that the whole shadow fits: as far as it moves,
// plus its soft edge, which fades out within size + 1 pixels (the blur's deviation is
// 0.3 * size + 0.3, and whatever lies beyond 2.33 deviations stays under half a percent, which
// the contour's whole-percent steps take to nothing).
inline std::int32_t canvasMargin(std::int32_t distance, std::int32_t size) { return distance + size + 1; }

}  // namespace drop_shadow

#pragma once

// The Stroke plug-in's parameters, read by its control and by its object.

#include "effect_kit/parameters.h"

#include <array>
#include <cstdint>

namespace stroke {

inline constexpr const char* kPositions[] = {"外部", "内部", "居中"};

enum Parameter { kColour, kSize, kOpacity, kPosition };

inline constexpr std::array<effect_kit::ParameterDeclaration, 4> kParameters{{
    {"Color", effect_kit::ParameterKind::Colour, 0, 0xFFFFFF, 0x000000, "描边颜色:"},
    {"Size", effect_kit::ParameterKind::Integer, 1, 250, 3, "大小(像素):"},
    {"Opacity", effect_kit::ParameterKind::Integer, 0, 100, 100, "不透明度%:"},
    {"Position", effect_kit::ParameterKind::Choice, 0, 2, 0, "位置:", kPositions},
}};

// Pixels the canvas grows by on every side so that the whole stroke fits: all of it lies
// outside the picture's edge, half of it (rounded up), or none.
inline std::int32_t canvasMargin(std::int32_t size, std::int32_t position)
{
    switch (position) {
    case 0: return size;
    case 2: return (size + 1) / 2;
    default: return 0;
    }
}

}  // namespace stroke

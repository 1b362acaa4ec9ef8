#pragma once

#include <QImage>

namespace effect_kit {

// The plug-in's picture, `size` pixels square, on white: its control's emblem and, drawn by
// the icon tool at build time, its library icon. Each plug-in defines it once.
QImage drawEmblem(int size);

}  // namespace effect_kit

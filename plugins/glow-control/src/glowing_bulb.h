#pragma once

#include <QImage>

namespace glow_control {

// A glowing light-blue light bulb on white, `size` pixels square, 24 bits a pixel: the
// control's emblem and the plug-in's library icon are both this picture.
QImage drawGlowingBulb(int size);

}  // namespace glow_control

#pragma once

#include "imaging/blur_kernel.hpp"
#include "imaging/document.hpp"
#include "outer_glow_mask.hpp"

namespace imaging {

// Where a drop shadow lands: canvas pixels the shadow falls on relative to the layer, away
// from the light, rounded to whole pixels (halves away from zero).
struct ShadowOffset {
  int dx = 0, dy = 0;
};
ShadowOffset drop_shadow_offset(const DropShadow& shadow);

// Coverage of a layer's Drop Shadow (0..255, before the shadow's and the layer's opacity) over
// the part of the canvas it reaches: the layer's alpha spread and blurred as an Outer Glow's
// at range 100, with its edge fade too, moved by the offset, then knocked out under the
// layer's own alpha when the layer knocks it out.
GlowCoverage drop_shadow_coverage(const Layer& layer, const DropShadow& shadow, const Rect& canvas,
                                  const BlurKernelForRadius& kernel_for_radius);

}  // namespace imaging

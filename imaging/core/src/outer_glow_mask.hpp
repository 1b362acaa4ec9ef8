#pragma once

#include "imaging/blur_kernel.hpp"
#include "imaging/document.hpp"
#include "imaging/image.hpp"

namespace imaging {

// Coverage of a layer's Outer Glow (0..255, before the glow's and the layer's opacity) over
// `area`, the part of the canvas the glow can reach.
struct GlowCoverage {
  Rect area;
  Mask values;  // area-sized
};

GlowCoverage outer_glow_coverage(const Layer& layer, const OuterGlow& glow, const Rect& canvas,
                                 const BlurKernelForRadius& kernel_for_radius);

}  // namespace imaging

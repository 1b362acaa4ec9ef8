#pragma once

#include <vector>

#include "imaging/blur_kernel.hpp"
#include "imaging/document.hpp"
#include "imaging/image.hpp"

namespace imaging {

// Columns [begin, end) of a row outside which every value is zero; begin == end for a zero row.
struct Span {
  int begin = 0, end = 0;
};

// Coverage of a layer's Outer Glow (0..255, before the glow's and the layer's opacity) over
// `area`, the part of the canvas the glow can reach.
struct GlowCoverage {
  Rect area;
  Mask values;              // area-sized
  std::vector<Span> spans;  // one per row of area, in area columns
};

// How the blurred mask becomes coverage: the edge fade takes the blur's faint tail away so
// that the effect ends near its size; knock-out takes the glow away where the layer itself is.
// A drop shadow is knocked out only after it has been moved, so it asks for the fade alone.
struct CoverageShaping {
  bool edge_fade = true;
  bool knock_out = true;
};

GlowCoverage outer_glow_coverage(const Layer& layer, const OuterGlow& glow, const Rect& canvas,
                                 const BlurKernelForRadius& kernel_for_radius, CoverageShaping options = {});

}  // namespace imaging

#pragma once

#include "imaging/document.hpp"
#include "outer_glow_mask.hpp"

namespace imaging {

// A layer's Stroke in two parts, so that the layer and its stroke together cover exactly the
// grown (or, inside, the same) shape, without a seam at a soft edge:
// - `behind`: the band outside the layer's coverage, composited under the layer, as much as
//   the layer leaves uncovered ((grown - alpha) / (1 - alpha)), 0..255;
// - `recolour`: the share of the layer's own pixels inside the band, 0..255, over
//   `recolour_area`; those pixels take the stroke's colour by that share, alpha unchanged.
struct StrokeCoverage {
  GlowCoverage behind;
  Rect recolour_area;
  Mask recolour;
};

// The shape is the layer's alpha, each pixel a unit square; growing it by r takes, at each
// pixel, the largest alpha within reach, weighted by how far the pixel's centre lies inside
// the square grown by r (a one-pixel ramp): clamp(r + 0.5 - distance to the square, 0, 1).
// Shrinking grows the uncovered part. Outside grows by the size, inside shrinks by it, the
// centre does both by half.
StrokeCoverage stroke_coverage(const Layer& layer, const Stroke& stroke, const Rect& canvas);

}  // namespace imaging

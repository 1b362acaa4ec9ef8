#pragma once

#include <span>

#include "imaging/document.hpp"
#include "imaging/image.hpp"

namespace imaging {

// Exact area coverage of a closed polygon (non-zero winding) over a width x height canvas;
// corners are in pixel-edge coordinates.
Mask polygon_coverage(int width, int height, std::span<const Point> corners);

// Canvas pixels of layer (transparent off its bounds) similar to the seed pixel at canvas
// (seed_x, seed_y), anywhere on the canvas.
Mask similar_pixels(const Layer& layer, int width, int height, int seed_x, int seed_y, int tolerance,
                    bool anti_alias);

}  // namespace imaging

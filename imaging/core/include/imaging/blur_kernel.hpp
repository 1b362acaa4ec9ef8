#pragma once

#include <functional>
#include <vector>

#include "imaging/export.hpp"

namespace imaging {

// A symmetric, normalised 1-D kernel applied along rows and then columns.
// weights[i] is the weight at offset i - half_width().
struct BlurKernel {
  std::vector<float> weights;
  int half_width() const { return static_cast<int>(weights.size() / 2); }
};

// Maps a glow radius in pixels to its kernel. The glow model is tuned to the Gaussian below;
// other softening models (a box pair, a wider Gaussian) plug in here.
using BlurKernelForRadius = std::function<BlurKernel(int radius)>;

// sigma = 0.3 * radius + 0.3, 6 * ceil(sigma) + 1 taps, weights exp(-x^2 / 2 sigma^2).
IMAGING_API BlurKernel gaussian_kernel(int radius);

}  // namespace imaging

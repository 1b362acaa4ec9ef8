/*
 * Builds normalised Gaussian blur weights for a radius: sigma grows linearly with the radius, the
 * kernel spans three times ceil(sigma) on each side, and the weights sum to one.
 */
#include "imaging/blur_kernel.hpp"

#include <cmath>

namespace imaging {

BlurKernel gaussian_kernel(int radius) {
  const double sigma = 0.3 * radius + 0.3;
  const int half = 3 * static_cast<int>(std::ceil(sigma));
  std::vector<double> exact(2 * half + 1);
  double total = 0;
  for (int i = -half; i <= half; ++i) total += exact[i + half] = std::exp(-(i * i) / (2 * sigma * sigma));
  BlurKernel kernel;
  for (const double w : exact) kernel.weights.push_back(static_cast<float>(w / total));
  return kernel;
}

}  // namespace imaging

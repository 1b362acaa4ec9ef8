#pragma once

#include "imaging/blur_kernel.hpp"
#include "imaging/document.hpp"
#include "imaging/image.hpp"

namespace imaging {

// The visible composite of the document, canvas-sized, straight alpha: every visible layer
// bottom to top, each after its Outer Glow, with its opacity.
Image flatten(const Document& document, const BlurKernelForRadius& glow_kernel = gaussian_kernel);

}  // namespace imaging

#pragma once

#include "imaging/blur_kernel.hpp"
#include "imaging/document.hpp"
#include "imaging/export.hpp"
#include "imaging/image.hpp"
#include "imaging/png.hpp"

namespace imaging {

// The visible composite of the document, canvas-sized, straight alpha: every visible layer
// bottom to top, each after its Outer Glow, with its opacity.
IMAGING_API Image flatten(const Document& document, const BlurKernelForRadius& glow_kernel = gaussian_kernel);

// The same composite as a PNG file, made a row at a time: no canvas-sized image is held on the
// way. The view stays valid until the encoder's next encode.
IMAGING_API std::span<const std::uint8_t> encode_flattened(const Document& document, PngEncoder& encoder);

}  // namespace imaging

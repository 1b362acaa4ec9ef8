// Feeds arbitrary bytes to the PNG reader: it must either decode or throw Failure, never crash,
// hang or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "imaging/failure.hpp"
#include "imaging/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const imaging::DecodedPng png = imaging::decode_png({data, size});
    volatile std::uint8_t first = png.image.empty() ? 0 : png.image.data()[0];
    (void)first;
  } catch (const imaging::Failure&) {
  }
  return 0;
}

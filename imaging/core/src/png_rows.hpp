#pragma once

#include <spng.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace imaging {

// The rows of a PNG's inflated image data: undoing each row's filter, and widening its
// samples to RGBA8 the way the library's RGBA8 output (RGBA16 rounded, for 16 bits) does.

// Bytes a row's samples take, without its filter byte.
std::size_t png_row_bytes(const spng_ihdr& header, std::uint32_t width);

// Undoes filter 0-4 on one row of `size` bytes from `in` into `out`. `previous` is the row
// above, already unfiltered (zeros for the first row).
// `out` may be `in` or lie before it, as when rows are moved up over the filter bytes.
void unfilter_png_row(std::uint8_t filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* previous,
                      std::size_t size, std::size_t bytes_per_pixel);

class PngRowConverter {
 public:
  // `transparency` is null when the file has no tRNS chunk.
  PngRowConverter(const spng_ihdr& header, const spng_plte& palette, const spng_trns* transparency);

  void to_rgba8(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) const;

 private:
  void grey_to_rgba8(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) const;
  void sixteen_bits_to_rgba8(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) const;

  spng_ihdr header_;
  bool has_transparency_;
  spng_trns transparency_{};
  std::array<std::array<std::uint8_t, 4>, 256> palette_{};  // RGBA; alpha from tRNS
};

}  // namespace imaging

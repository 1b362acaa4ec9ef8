#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "imaging/image.hpp"

namespace imaging::testing {

using Pixel = std::array<int, 4>;

inline Pixel pixel_at(const Image& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

inline void set_pixel(Image& image, int x, int y, Pixel value) {
  std::uint8_t* p = image.row(y) + 4 * x;
  for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(value[c]);
}

// A transparent image with an opaque white w x h block at (x, y).
inline Image block_on_transparent(int width, int height, Rect block) {
  Image image(width, height, Rgb{}, 0);
  for (int y = block.y; y < block.bottom(); ++y)
    for (int x = block.x; x < block.right(); ++x) set_pixel(image, x, y, {255, 255, 255, 255});
  return image;
}

}  // namespace imaging::testing

#include "imaging/image.hpp"

#include <algorithm>
#include <cstring>

namespace imaging {

Rect Rect::intersected(const Rect& other) const {
  const int left = std::max(x, other.x), top = std::max(y, other.y);
  const int r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
  if (r <= left || b <= top) return {};
  return {left, top, r - left, b - top};
}

Rect Rect::united(const Rect& other) const {
  if (empty()) return other;
  if (other.empty()) return *this;
  const int left = std::min(x, other.x), top = std::min(y, other.y);
  return {left, top, std::max(right(), other.right()) - left, std::max(bottom(), other.bottom()) - top};
}

Image::Image(int width, int height)
    : width_(width),
      height_(height),
      stride_(static_cast<std::size_t>(width) * 4),
      data_(new std::uint8_t[stride_ * static_cast<std::size_t>(height)]) {}

Image::Image(int width, int height, Rgb colour, std::uint8_t alpha) : Image(width, height) {
  const std::uint8_t pixel[4] = {colour.red, colour.green, colour.blue, alpha};
  if (height == 0) return;
  std::uint8_t* first = row(0);
  for (int x = 0; x < width; ++x) std::memcpy(first + 4 * x, pixel, 4);
  for (int y = 1; y < height; ++y) std::memcpy(row(y), first, stride_);
}

Image Image::clone() const {
  Image copy(width_, height_);
  if (!empty()) std::memcpy(copy.data(), data(), stride_ * static_cast<std::size_t>(height_));
  return copy;
}

Rect Mask::bounds() const {
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* r = row(y);
    int first = 0;
    while (first < width && r[first] == 0) ++first;
    if (first == width) continue;
    int last = width - 1;
    while (r[last] == 0) --last;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace imaging

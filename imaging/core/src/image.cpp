#include "imaging/image.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "byte_scan.hpp"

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

namespace {

// A batch opens, renders and saves one image after another, each with buffers of the same
// few sizes. Buffers from the allocator's mmap threshold (128 KiB) up may come straight from
// the kernel, and fresh pages cost a fault each (5 % of a 256 x 256 glow, 12 % at 4096 x
// 4096), so the last few freed ones are kept for reuse. The Glow chain holds one picture as
// an image (its tint is a mask, its result is encoded row by row), so two cover it and the
// next picture being decoded; the byte limit keeps what an idle engine holds to two 4096 x
// 4096 canvases and caches no larger one.
constexpr std::size_t kSmallestCached = 128u << 10;
constexpr std::size_t kCachedBuffers = 2;
constexpr std::size_t kCachedBytes = 2 * (4106u * 4106u * 4u);

struct Buffer {
  std::size_t capacity;
  std::uint8_t* data;
};

struct BufferCache {
  std::mutex mutex;
  std::vector<Buffer> buffers;  // oldest first
  std::size_t bytes = 0;

  // Room for one more than is kept, so that returning a buffer never allocates.
  BufferCache() { buffers.reserve(kCachedBuffers + 1); }
};

// Never destroyed: images may be freed during static destruction.
BufferCache& cache() {
  static auto* instance = new BufferCache;
  return *instance;
}

// A cached buffer of at least size bytes wasting at most a quarter of it, or a new one.
Buffer take_buffer(std::size_t size) {
  if (size >= kSmallestCached) {
    BufferCache& c = cache();
    const std::lock_guard lock(c.mutex);
    auto best = c.buffers.end();
    for (auto it = c.buffers.begin(); it != c.buffers.end(); ++it)
      if (it->capacity >= size && it->capacity - size <= size / 4 &&
          (best == c.buffers.end() || it->capacity < best->capacity))
        best = it;
    if (best != c.buffers.end()) {
      const Buffer found = *best;
      c.buffers.erase(best);
      c.bytes -= found.capacity;
      return found;
    }
  }
  return {size, new std::uint8_t[size]};
}

}  // namespace

void Image::Release::operator()(std::uint8_t* data) const {
  if (capacity < kSmallestCached || capacity > kCachedBytes) {
    delete[] data;
    return;
  }
  BufferCache& c = cache();
  const std::lock_guard lock(c.mutex);
  c.buffers.push_back({capacity, data});
  c.bytes += capacity;
  while (c.buffers.size() > kCachedBuffers || c.bytes > kCachedBytes) {
    delete[] c.buffers.front().data;
    c.bytes -= c.buffers.front().capacity;
    c.buffers.erase(c.buffers.begin());
  }
}

Image::Image(int width, int height) : Image(width, height, 0) {}

Image::Image(int width, int height, std::size_t capacity)
    : width_(width), height_(height), stride_(static_cast<std::size_t>(width) * 4) {
  const Buffer buffer = take_buffer(std::max(stride_ * static_cast<std::size_t>(height), capacity));
  data_ = {buffer.data, Release{buffer.capacity}};
}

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
    const int first = find_first(r, 1, 0, width, 0, false);
    if (first == width) continue;
    const int last = find_last(r, 1, first, width, 0, false);
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace imaging

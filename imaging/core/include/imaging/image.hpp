#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/export.hpp"

namespace imaging {

// The largest picture the engine opens: 16384 pixels a side, 1 GiB as RGBA8.
inline constexpr int kMaxPictureSide = 16384;
// A canvas may be larger by a margin, so that every picture that opens can also be framed
// (the Glow plug-in adds 5 pixels on every side).
inline constexpr int kCanvasMargin = 10;
inline constexpr int kMaxCanvasSide = kMaxPictureSide + kCanvasMargin;

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// An axis-aligned pixel rectangle; empty when width or height is not positive.
struct IMAGING_API Rect {
  int x = 0, y = 0, width = 0, height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  Rect intersected(const Rect& other) const;
  Rect united(const Rect& other) const;
  Rect grown(int margin) const { return {x - margin, y - margin, width + 2 * margin, height + 2 * margin}; }
  bool operator==(const Rect&) const = default;
};

// RGBA, 8 bits per channel, straight (not premultiplied) alpha, rows top to bottom.
// Moving is cheap; the pixel memory is not initialised unless a fill value is given.
class IMAGING_API Image {
 public:
  Image() = default;
  Image(int width, int height);  // contents undefined
  // Contents undefined, in a buffer of at least `capacity` bytes: room for a decoder to work
  // in before the pixels are in place.
  Image(int width, int height, std::size_t capacity);
  Image(int width, int height, Rgb colour, std::uint8_t alpha);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return stride_; }  // bytes from one row to the next
  bool empty() const { return width_ == 0 || height_ == 0; }

  std::uint8_t* row(int y) { return data_.get() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* row(int y) const { return data_.get() + static_cast<std::size_t>(y) * stride_; }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }

  Image clone() const;

 private:
  // Hands large buffers back to a small cache for the next image of the same size.
  struct Release {
    std::size_t capacity;
    void operator()(std::uint8_t* data) const;
  };

  int width_ = 0, height_ = 0;
  std::size_t stride_ = 0;
  std::unique_ptr<std::uint8_t[], Release> data_;
};

// Pixel buffers are shared between the clipboard and the layers pasted from it; whoever
// changes one takes a private copy first.
using SharedImage = std::shared_ptr<const Image>;

// An 8-bit coverage mask (0 = out, 255 = fully in), one byte per pixel, rows packed.
struct IMAGING_API Mask {
  int width = 0, height = 0;
  std::vector<std::uint8_t> values;

  Mask() = default;
  Mask(int w, int h, std::uint8_t fill = 0) : width(w), height(h), values(static_cast<std::size_t>(w) * h, fill) {}
  std::uint8_t* row(int y) { return values.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(int y) const { return values.data() + static_cast<std::size_t>(y) * width; }
  Rect bounds() const;  // smallest rectangle holding every non-zero value; empty if none
};

}  // namespace imaging

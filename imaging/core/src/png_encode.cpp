#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

#include "imaging/png.hpp"

namespace imaging {
namespace {

// Compression level 1 with the Up filter on every row, chosen on the glow output of a
// 1034 x 1034 texture (libdeflate; size / deflate time):
//   no filter  level 1  865 KiB  13.6 ms     Up  level 1  703 KiB  14.6 ms
//   Sub        level 1  712 KiB  13.5 ms     Up  level 2  705 KiB  20.5 ms
//   Paeth      level 1  733 KiB  17.2 ms     Up  level 4  684 KiB  22.8 ms
//                                            Up  level 6  660 KiB  46.9 ms
// A filter nearly halves the growth over raw pixels; Paeth costs a slower filter pass and,
// on textures with flat transparent areas, compresses no better; higher levels buy a few
// per cent of size for 40 % to 3x the time.
constexpr int kCompressionLevel = 1;

void put_u32(std::uint8_t* out, std::uint32_t value) {
  out[0] = std::uint8_t(value >> 24), out[1] = std::uint8_t(value >> 16);
  out[2] = std::uint8_t(value >> 8), out[3] = std::uint8_t(value);
}

// Completes a chunk whose 4-byte type starts at `type` and whose data follows it: writes the
// length in front and the CRC after. Returns the end of the chunk.
std::uint8_t* finish_chunk(std::uint8_t* type, std::size_t data_size) {
  put_u32(type - 4, std::uint32_t(data_size));
  put_u32(type + 4 + data_size, libdeflate_crc32(0, type, 4 + data_size));
  return type + 4 + data_size + 4;
}

// A buffer of at least `size` bytes, reallocated when too small or more than twice too large,
// so that a large picture's memory goes back at the next smaller one.
std::uint8_t* sized(PngEncoder::Buffer& buffer, std::size_t size) {
  if (buffer.size < size || buffer.size / 2 > size) {
    buffer.data.reset();
    buffer.data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    buffer.size = size;
  }
  return buffer.data.get();
}

// The filtered rows are read once and not needed after the compression; kept for the next
// picture only up to this size (a 4096 x 4096 canvas with a margin), so that one huge
// picture does not hold its memory for the rest of the run.
constexpr std::size_t kLargestKeptBuffer = 96u << 20;

}  // namespace

PngEncoder::PngEncoder() : compressor_(libdeflate_alloc_compressor(kCompressionLevel)) {
  if (!compressor_) throw std::bad_alloc();
}

PngEncoder::~PngEncoder() { libdeflate_free_compressor(compressor_); }

std::span<const std::uint8_t> PngEncoder::encode(const Image& image) {
  return encode(image.width(), image.height(), [&image](int y) { return image.row(y); });
}

std::span<const std::uint8_t> PngEncoder::encode(int width, int height, const RowSource& rows) {
  const std::size_t row_bytes = std::size_t(width) * 4;
  const std::size_t filtered_size = (row_bytes + 1) * std::size_t(height);
  std::uint8_t* filtered = sized(filtered_, filtered_size);
  // Up filter: each byte minus the byte above it (the first row has nothing above).
  above_.resize(row_bytes);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rows(y);
    std::uint8_t* out = filtered + std::size_t(y) * (row_bytes + 1);
    *out++ = y == 0 ? 0 : 2;
    if (y == 0) {
      std::memcpy(out, row, row_bytes);
    } else {
      const std::uint8_t* above = above_.data();
      for (std::size_t i = 0; i < row_bytes; ++i) out[i] = std::uint8_t(row[i] - above[i]);
    }
    std::memcpy(above_.data(), row, row_bytes);
  }

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t kHeaderSize = 8 + (12 + 13) + 8;  // signature, IHDR, IDAT length and type
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, filtered_size);
  std::uint8_t* const file = sized(file_, kHeaderSize + bound + 4 + 12);

  std::memcpy(file, kSignature, 8);
  std::uint8_t* chunk = file + 12;
  std::memcpy(chunk, "IHDR", 4);
  put_u32(chunk + 4, std::uint32_t(width));
  put_u32(chunk + 8, std::uint32_t(height));
  const std::uint8_t rgba8_not_interlaced[5] = {8, 6, 0, 0, 0};
  std::memcpy(chunk + 12, rgba8_not_interlaced, 5);
  chunk = finish_chunk(chunk, 13) + 4;

  // One IDAT chunk, compressed straight into place.
  std::memcpy(chunk, "IDAT", 4);
  const std::size_t compressed = libdeflate_zlib_compress(compressor_, filtered, filtered_size, chunk + 4, bound);
  chunk = finish_chunk(chunk, compressed) + 4;
  std::memcpy(chunk, "IEND", 4);
  const std::uint8_t* end = finish_chunk(chunk, 0);
  if (filtered_.size > kLargestKeptBuffer) filtered_ = {};
  return {file, std::size_t(end - file)};
}

}  // namespace imaging

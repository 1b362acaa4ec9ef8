#include <libdeflate.h>

#include <cstring>
#include <new>

#include "imaging/png.hpp"

namespace imaging {
namespace {

// Compression level 1 with the Up filter on every row. Measured on 1024 x 1024 textures
// (see the benchmark notes in the report): Up halves the output of no filter at almost no
// cost, Paeth and per-row adaptive choice save only a few per cent more but slow the encoder
// down noticeably, and levels above 1 buy little size for a lot of time.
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

// Up filter: each byte minus the byte above it (the first row has nothing above).
void filter_rows(const Image& image, std::uint8_t* out) {
  const std::size_t row_bytes = std::size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* row = image.row(y);
    *out++ = y == 0 ? 0 : 2;
    if (y == 0) {
      std::memcpy(out, row, row_bytes);
    } else {
      const std::uint8_t* above = image.row(y - 1);
      for (std::size_t i = 0; i < row_bytes; ++i) out[i] = std::uint8_t(row[i] - above[i]);
    }
    out += row_bytes;
  }
}

}  // namespace

PngEncoder::PngEncoder() : compressor_(libdeflate_alloc_compressor(kCompressionLevel)) {
  if (!compressor_) throw std::bad_alloc();
}

PngEncoder::~PngEncoder() { libdeflate_free_compressor(compressor_); }

std::span<const std::uint8_t> PngEncoder::encode(const Image& image) {
  const std::size_t filtered_size = (std::size_t(image.width()) * 4 + 1) * std::size_t(image.height());
  if (filtered_.size() < filtered_size) filtered_.resize(filtered_size);
  filter_rows(image, filtered_.data());

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t kHeaderSize = 8 + (12 + 13) + 8;  // signature, IHDR, IDAT length and type
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, filtered_size);
  if (file_.size() < kHeaderSize + bound + 4 + 12) file_.resize(kHeaderSize + bound + 4 + 12);

  std::uint8_t* out = file_.data();
  std::memcpy(out, kSignature, 8);
  std::uint8_t* chunk = out + 12;
  std::memcpy(chunk, "IHDR", 4);
  put_u32(chunk + 4, std::uint32_t(image.width()));
  put_u32(chunk + 8, std::uint32_t(image.height()));
  const std::uint8_t rgba8_not_interlaced[5] = {8, 6, 0, 0, 0};
  std::memcpy(chunk + 12, rgba8_not_interlaced, 5);
  chunk = finish_chunk(chunk, 13) + 4;

  // One IDAT chunk, compressed straight into place.
  std::memcpy(chunk, "IDAT", 4);
  const std::size_t compressed =
      libdeflate_zlib_compress(compressor_, filtered_.data(), filtered_size, chunk + 4, bound);
  chunk = finish_chunk(chunk, compressed) + 4;
  std::memcpy(chunk, "IEND", 4);
  const std::uint8_t* end = finish_chunk(chunk, 0);
  return {file_.data(), std::size_t(end - file_.data())};
}

}  // namespace imaging

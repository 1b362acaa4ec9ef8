#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "imaging/export.hpp"
#include "imaging/image.hpp"

struct libdeflate_compressor;

namespace imaging {

// Checked before any pixel memory is taken, so that a small file announcing a huge picture
// (a decompression bomb) cannot exhaust memory: besides kMaxPictureSide, at most 1 GiB for the
// decoder's pixel buffer (a 16-bit picture needs twice the output's size) and for the file.
inline constexpr std::uint64_t kMaxDecodeBytes = 1ull << 30;

struct DecodedPng {
  Image image;            // always RGBA8
  bool has_alpha = false;  // an alpha channel or a tRNS chunk in the file
};

// Every colour type, bit depth and interlacing opens as RGBA8; 16-bit samples are rounded to
// 8 bits, tRNS becomes alpha, gamma and background chunks are ignored (stored values kept).
IMAGING_API DecodedPng decode_png(std::span<const std::uint8_t> file_bytes);
IMAGING_API DecodedPng read_png_file(const std::filesystem::path& path);

// Row y of a picture being encoded, its width * 4 bytes of RGBA8. Rows are asked for top to
// bottom, and each is read before the next is asked for.
using RowSource = std::function<const std::uint8_t*(int y)>;

// Writes 8-bit RGBA, non-interlaced. Keep one encoder per thread: it reuses its buffers and
// its compressor from one picture to the next, and gives back buffers of a picture much larger
// than the next one, or too large to keep.
class IMAGING_API PngEncoder {
 public:
  PngEncoder();
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // The whole PNG file; the view stays valid until the next encode.
  std::span<const std::uint8_t> encode(const Image& image);
  std::span<const std::uint8_t> encode(int width, int height, const RowSource& rows);

  // Memory taken only as it is written to: none of the two buffers is zero-filled.
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };

 private:
  libdeflate_compressor* compressor_;
  Buffer filtered_;                // the rows with their filter bytes, compressed in one go
  Buffer file_;                    // room for the largest file the rows can give
  std::vector<std::uint8_t> above_;  // the previous row, for the Up filter
};

// Writes the bytes to a temporary file beside path and renames it over path, so path holds
// either its old contents or the new ones, never a part.
IMAGING_API void save_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace imaging

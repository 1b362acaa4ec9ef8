#define ZLIB_CONST  // input as a pointer to const
#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/system_error_text.h"
#include "file_descriptor.hpp"
#include "imaging/failure.hpp"
#include "imaging/png.hpp"
#include "png_rows.hpp"

namespace imaging {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Text and other ancillary chunks are kept by the decoder; a few MiB is plenty for any real
// file and stops a file of huge text chunks from taking memory.
constexpr std::size_t kMaxAncillaryBytes = 16u << 20;

// What a user reads for the library's error codes: the few causes worth telling apart.
[[noreturn]] void fail_decode(int error) {
  switch (error) {
    case SPNG_ESIGNATURE:
      throw Failure(FailureKind::NotPng, "不是 PNG 文件");
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
    case SPNG_ECHUNK_LIMITS:
    case SPNG_EMEM:
    case SPNG_EOVERFLOW:
      throw Failure(FailureKind::TooLarge, "PNG 图像过大，无法打开");
    case SPNG_IO_EOF:
    case SPNG_EIDAT_TOO_SHORT:
    case SPNG_EOF:
      throw Failure(FailureKind::Corrupt, "PNG 文件不完整（数据被截断）");
    case SPNG_ECHUNK_CRC:
      throw Failure(FailureKind::Corrupt, "PNG 文件已损坏（校验和错误）");
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
    case SPNG_EFILTER:
      throw Failure(FailureKind::Corrupt, "PNG 文件已损坏（图像数据无效）");
    case SPNG_ECOMPRESSION_METHOD:
    case SPNG_EFILTER_METHOD:
    case SPNG_EINTERLACE_METHOD:
    case SPNG_ECHUNK_UNKNOWN_CRITICAL:
      throw Failure(FailureKind::Corrupt, "PNG 文件使用了不支持的格式");
    default:
      throw Failure(FailureKind::Corrupt, "PNG 文件已损坏（文件结构无效）");
  }
}

void check(int error) {
  if (error != 0) fail_decode(error);
}

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Refuses a picture over the engine's limits, saying which limit.
void check_picture_size(std::uint32_t width, std::uint32_t height, std::size_t decoded_size) {
  const std::string size = std::to_string(width) + "×" + std::to_string(height) + " 像素";
  if (width > std::uint32_t(kMaxPictureSide) || height > std::uint32_t(kMaxPictureSide))
    throw Failure(FailureKind::TooLarge, "PNG 图像过大：" + size + "，超过 " + std::to_string(kMaxPictureSide) + "×" +
                                             std::to_string(kMaxPictureSide) + " 像素的上限");
  if (decoded_size > kMaxDecodeBytes)
    throw Failure(FailureKind::TooLarge, "PNG 图像过大：" + size + "，16 位图像解码需要的内存超过 " +
                                             std::to_string(kMaxDecodeBytes >> 30) + " GiB 的上限");
}

std::uint32_t big_endian(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// What the file's chunk headers say about its image data, read before the library's decoder.
struct ImageDataCensus {
  std::uint64_t compressed_bytes = 0;  // in IDAT chunks, as far as the file goes
  bool has_image_data = false, has_end = false;
};

ImageDataCensus census_of(std::span<const std::uint8_t> file) {
  ImageDataCensus census;
  for (std::size_t at = sizeof kSignature; at + 8 <= file.size();) {
    const std::uint64_t length = big_endian(file.data() + at);
    const std::uint8_t* type = file.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      census.has_image_data = true;
      census.compressed_bytes += std::min<std::uint64_t>(length, file.size() - at - 8);
    }
    if (std::memcmp(type, "IEND", 4) == 0) census.has_end = true;
    at += std::size_t(std::min<std::uint64_t>(length + 12, file.size()));
  }
  return census;
}

// Whether the compressed image data could inflate to the picture the header announces:
// deflate expands at most 1032 times (a 258-byte match in two bits). A small file announcing a
// large picture is cut off, and is refused before memory for the picture is taken.
bool can_hold_picture(const ImageDataCensus& census, const spng_ihdr& header) {
  static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const std::uint64_t bits = std::uint64_t(kChannels[header.color_type % 7]) * header.bit_depth;
  const std::uint64_t raw_bytes = std::uint64_t(header.width) * header.height * bits / 8;
  return census.compressed_bytes * 1032 + 1024 >= raw_bytes;
}

// 16-bit samples to 8 bits, rounded to nearest: v * 255 / 65535.
void reduce_to_8_bits(const std::uint16_t* in, Image& out) {
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* row = out.row(y);
    for (int i = 0; i < out.width() * 4; ++i, ++in) row[i] = static_cast<std::uint8_t>((*in * 255u + 32767u) / 65535u);
  }
}

// The file's bytes, and the same bytes as the reader's own copy that may be rewritten (null
// for bytes a caller lent).
struct FileBytes {
  std::span<const std::uint8_t> bytes;
  std::uint8_t* writable = nullptr;
};

std::uint32_t chunk_crc(const std::uint8_t* type, std::size_t data_size) {
  return libdeflate_crc32(0, type, data_size + 4);
}

// The data of the IDAT chunks, in order.
struct ImageDataRun {
  std::vector<std::span<const std::uint8_t>> parts;
  std::size_t bytes = 0;
};

// The IDAT chunks when they form one unbroken run, each with its checksum right, followed
// straight away by a well-formed IEND: the shape nearly every file has, and the one read here.
// Any other (a damaged or cut-off chunk, chunks between the image data and the end) is left to
// the library, which reads and refuses it as it always has. The chunks before the image data
// have been checked by the library already.
std::optional<ImageDataRun> image_data_run(std::span<const std::uint8_t> file) {
  ImageDataRun run;
  for (std::size_t at = sizeof kSignature;;) {
    if (file.size() - at < 12) return std::nullopt;
    const std::uint32_t length = big_endian(file.data() + at);
    const std::uint8_t* type = file.data() + at + 4;
    if (length > 0x7FFFFFFFu || file.size() - at - 12 < length) return std::nullopt;
    const bool image_data = std::memcmp(type, "IDAT", 4) == 0;
    if (!run.parts.empty() && !image_data) {
      if (std::memcmp(type, "IEND", 4) != 0 || length != 0 || big_endian(type + 4) != chunk_crc(type, 0))
        return std::nullopt;
      return run;
    }
    if (image_data) {
      if (big_endian(type + 4 + length) != chunk_crc(type, length)) return std::nullopt;
      run.parts.emplace_back(type + 4, length);
      run.bytes += length;
    }
    at += 12 + std::size_t(length);
  }
}

// The zlib stream the IDAT chunks carry, in one piece: the one chunk itself, or the chunks'
// data moved together in the reader's own copy of the file (over the chunk headers between
// them, so no second copy of the file is held), or else copied into `joined`.
std::span<const std::uint8_t> joined_stream(const ImageDataRun& run, const FileBytes& file,
                                            std::vector<std::uint8_t>& joined) {
  if (run.parts.size() == 1) return run.parts.front();
  if (file.writable) {
    std::uint8_t* const start = file.writable + (run.parts.front().data() - file.bytes.data());
    std::uint8_t* to = start;
    for (const auto& part : run.parts) {
      std::memmove(to, file.writable + (part.data() - file.bytes.data()), part.size());
      to += part.size();
    }
    return {start, run.bytes};
  }
  joined.reserve(run.bytes);
  for (const auto& part : run.parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The streams libdeflate does not take whole (one with a preset dictionary, or that is damaged,
// ends early or runs on past the picture) are inflated as the reader always did: scanline by
// scanline with zlib, each filter byte checked as it arrives, stopping once the picture is
// full. So each is accepted or refused exactly as before, but for one difference: all the
// data is at hand, so a stream that ends with the picture always has its Adler-32 checked,
// where before that hung on whether the checksum sat in the same chunk as the last pixels.
void inflate_scanline_by_scanline(std::span<const std::uint8_t> stream, std::span<std::uint8_t> raw,
                                  std::size_t row_bytes) {
  z_stream z{};
  if (inflateInit2(&z, 15) != Z_OK) fail_decode(SPNG_EZLIB_INIT);
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> end(&z, inflateEnd);
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  std::uint8_t* out = raw.data();
  std::uint8_t* const last = raw.data() + raw.size();
  const auto read = [&](std::size_t size) {
    z.next_out = out;
    z.avail_out = static_cast<uInt>(size);
    while (z.avail_out != 0) {
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_OK || (status == Z_STREAM_END && z.avail_out == 0)) continue;
      // The stream ended, or its data ran out, before the picture was full.
      if (status == Z_STREAM_END || status == Z_BUF_ERROR) fail_decode(SPNG_EIDAT_TOO_SHORT);
      fail_decode(SPNG_EIDAT_STREAM);
    }
    out += size;
  };
  // The first filter byte; then each row with the next row's filter byte, the last without.
  read(1);
  while (out != last) {
    if (out[-1] > 4) fail_decode(SPNG_EFILTER);
    read(std::min<std::size_t>(row_bytes + 1, std::size_t(last - out)));
  }
}

// Inflates the image data into `raw`, which it fills exactly: in one call with libdeflate when
// the stream is valid and of the picture's size, as nearly every stream is. Like zlib, it
// takes any window size up to 32 KiB and does not hold a stream to the one its header declares.
void inflate_image_data(std::span<const std::uint8_t> stream, std::span<std::uint8_t> raw, std::size_t row_bytes) {
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!decompressor) throw Failure(FailureKind::TooLarge, "内存不足，无法打开 PNG 图像");
  // Told how much of the input it used, libdeflate accepts bytes after the stream's end, as
  // the reader always has.
  std::size_t used = 0, produced = 0;
  if (libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), raw.data(), raw.size(), &used,
                                    &produced) != LIBDEFLATE_SUCCESS ||
      produced != raw.size())
    inflate_scanline_by_scanline(stream, raw, row_bytes);
}

// Reads the image data of a non-interlaced file whose chunks image_data_run() accepted.
Image read_image_data(spng_ctx* ctx, const spng_ihdr& header, const spng_trns* transparency, const ImageDataRun& run,
                      const FileBytes& file) {
  // Asked of the library before the chunks are joined, which rewrites the file's bytes.
  spng_plte palette{};
  if (header.color_type == SPNG_COLOR_TYPE_INDEXED) check(spng_get_plte(ctx, &palette));
  const PngRowConverter converter(header, palette, transparency);
  const int width = int(header.width), height = int(header.height);
  const std::size_t row_bytes = png_row_bytes(header, header.width), pixel_bytes = png_row_bytes(header, 1);
  const std::size_t raw_size = std::size_t(height) * (row_bytes + 1);
  std::vector<std::uint8_t> joined;
  const std::span<const std::uint8_t> stream = joined_stream(run, file, joined);

  // One buffer for the inflated rows and the pixels: the rows at its end, each converted into
  // place once it is unfiltered. Row y's pixels end before row y + 1's data starts, whichever
  // of the two is wider, so no row is overwritten before it is read.
  const std::size_t capacity = std::max(std::size_t(width) * 4 * std::size_t(height), raw_size);
  Image image(width, height, capacity);
  const std::span<std::uint8_t> raw(image.data() + (capacity - raw_size), raw_size);
  inflate_image_data(stream, raw, row_bytes);

  // The row above the first is zeros; other rows are unfiltered into `rows` and converted from
  // there, but RGBA8 rows are the pixels, unfiltered straight into place.
  const bool rows_are_pixels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA && header.bit_depth == 8;
  std::vector<std::uint8_t> rows(2 * row_bytes);
  std::uint8_t* current = rows.data();
  std::uint8_t* previous = rows.data() + row_bytes;
  const std::uint8_t* in = raw.data();
  for (int y = 0; y < height; ++y, in += row_bytes + 1) {
    if (in[0] > 4) fail_decode(SPNG_EFILTER);
    if (rows_are_pixels) {
      unfilter_png_row(in[0], in + 1, image.row(y), y ? image.row(y - 1) : previous, row_bytes, pixel_bytes);
      continue;
    }
    unfilter_png_row(in[0], in + 1, current, previous, row_bytes, pixel_bytes);
    converter.to_rgba8(current, header.width, image.row(y));
    std::swap(current, previous);
  }
  return image;
}

DecodedPng decode(const FileBytes& file) {
  const std::span<const std::uint8_t> file_bytes = file.bytes;
  if (file_bytes.size() < sizeof kSignature || std::memcmp(file_bytes.data(), kSignature, sizeof kSignature) != 0)
    fail_decode(SPNG_ESIGNATURE);
  Context context(spng_ctx_new(0), spng_ctx_free);
  if (!context) throw Failure(FailureKind::TooLarge, "内存不足，无法打开 PNG 图像");
  spng_ctx* ctx = context.get();
  // A damaged critical chunk fails the file; a damaged ancillary one is only dropped.
  check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD));
  check(spng_set_chunk_limits(ctx, kMaxAncillaryBytes, kMaxAncillaryBytes));
  check(spng_set_png_buffer(ctx, file_bytes.data(), file_bytes.size()));

  spng_ihdr header;
  check(spng_get_ihdr(ctx, &header));
  const ImageDataCensus census = census_of(file_bytes);
  if (census.has_end && !census.has_image_data)
    throw Failure(FailureKind::Corrupt, "PNG 文件已损坏（没有图像数据）");
  // Reads every chunk up to the image data, so that a damaged or missing one is reported
  // here, before any pixel memory is taken.
  spng_trns transparency;
  const int transparency_error = spng_get_trns(ctx, &transparency);
  if (transparency_error != 0 && transparency_error != SPNG_ECHUNKAVAIL) fail_decode(transparency_error);

  const bool sixteen_bits = header.bit_depth == 16;
  const int format = sixteen_bits ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t decoded_size = 0;
  check(spng_decoded_image_size(ctx, format, &decoded_size));
  check_picture_size(header.width, header.height, decoded_size);
  if (!can_hold_picture(census, header)) fail_decode(SPNG_EIDAT_TOO_SHORT);

  DecodedPng result;
  result.has_alpha = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || transparency_error == 0;
  // Interlaced pictures are left to the library too: a pass's rows land all over the picture,
  // so inflating them whole would hold a second copy of it while they are put in place.
  if (header.interlace_method == 0) {
    if (const std::optional<ImageDataRun> run = image_data_run(file_bytes)) {
      result.image = read_image_data(ctx, header, transparency_error == 0 ? &transparency : nullptr, *run, file);
      return result;
    }
  }
  result.image = Image(int(header.width), int(header.height));
  if (sixteen_bits) {
    // Decoded at full depth and rounded here: the 8-bit output of the library truncates, and
    // a 16-bit transparent colour must be matched at 16 bits. Not zero-filled: its pages are
    // taken only as rows are decoded into them.
    const auto wide = std::make_unique_for_overwrite<std::uint16_t[]>(decoded_size / 2);
    check(spng_decode_image(ctx, wide.get(), decoded_size, format, SPNG_DECODE_TRNS));
    reduce_to_8_bits(wide.get(), result.image);
  } else {
    check(spng_decode_image(ctx, result.image.data(), decoded_size, format, SPNG_DECODE_TRNS));
  }
  // Read on to IEND: the checksum of the last IDAT and a cut-off end are only seen there.
  check(spng_decode_chunks(ctx));
  return result;
}

}  // namespace

DecodedPng decode_png(std::span<const std::uint8_t> file_bytes) { return decode({file_bytes}); }

DecodedPng read_png_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  // Not blocking: a pipe (dropped on the window, say) is refused below instead of holding the
  // open until something writes to it. A regular file reads as ever.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw Failure(FailureKind::NotFound, "找不到文件：" + name);
    throw Failure(FailureKind::Unreadable, "无法读取文件：" + name + "（" + base::systemErrorText(errno) + "）");
  }
  const FileDescriptor file(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw Failure(FailureKind::Unreadable, "无法读取文件：" + name + "（不是普通文件）");
  if (std::uint64_t(info.st_size) > kMaxDecodeBytes)
    throw Failure(FailureKind::TooLarge,
                  "文件过大：" + name + "（超过 " + std::to_string(kMaxDecodeBytes >> 30) + " GiB 的上限）");

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(FailureKind::Unreadable, "无法读取文件：" + name + "（" + base::systemErrorText(errno) + "）");
    if (n == 0) break;  // the file shrank under us; the decoder reports the truncation
    done += std::size_t(n);
  }
  try {
    return decode({{bytes.data(), done}, bytes.data()});
  } catch (const Failure& failure) {
    throw Failure(failure.kind(), std::string(failure.what()) + "：" + name);
  }
}

}  // namespace imaging

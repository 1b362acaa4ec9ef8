#include <spng.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_descriptor.hpp"
#include "imaging/failure.hpp"
#include "imaging/png.hpp"

namespace imaging {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Text and other ancillary chunks are kept by the decoder; a few MiB is plenty for any real
// file and stops a file of huge text chunks from taking memory.
constexpr std::size_t kMaxAncillaryBytes = 16u << 20;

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
    default:
      throw Failure(FailureKind::Corrupt, std::string("PNG 文件已损坏或不完整（") + spng_strerror(error) + "）");
  }
}

void check(int error) {
  if (error != 0) fail_decode(error);
}

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// 16-bit samples to 8 bits, rounded to nearest: v * 255 / 65535.
void reduce_to_8_bits(const std::uint16_t* in, Image& out) {
  for (int y = 0; y < out.height(); ++y) {
    std::uint8_t* row = out.row(y);
    for (int i = 0; i < out.width() * 4; ++i, ++in) row[i] = static_cast<std::uint8_t>((*in * 255u + 32767u) / 65535u);
  }
}

}  // namespace

DecodedPng decode_png(std::span<const std::uint8_t> file_bytes) {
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
  const bool sixteen_bits = header.bit_depth == 16;
  const int format = sixteen_bits ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t decoded_size = 0;
  check(spng_decoded_image_size(ctx, format, &decoded_size));
  if (std::uint64_t(header.width) * header.height > kMaxPixels || decoded_size > kMaxDecodeBytes)
    throw Failure(FailureKind::TooLarge, "PNG 图像过大：" + std::to_string(header.width) + "×" +
                                             std::to_string(header.height) + " 像素");

  DecodedPng result;
  spng_trns transparency;
  result.has_alpha = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(ctx, &transparency) == 0;
  result.image = Image(int(header.width), int(header.height));
  if (sixteen_bits) {
    // Decoded at full depth and rounded here: the 8-bit output of the library truncates, and
    // a 16-bit transparent colour must be matched at 16 bits.
    std::vector<std::uint16_t> wide(decoded_size / 2);
    check(spng_decode_image(ctx, wide.data(), decoded_size, format, SPNG_DECODE_TRNS));
    reduce_to_8_bits(wide.data(), result.image);
  } else {
    check(spng_decode_image(ctx, result.image.data(), decoded_size, format, SPNG_DECODE_TRNS));
  }
  // Read on to IEND: the checksum of the last IDAT and a cut-off end are only seen there.
  check(spng_decode_chunks(ctx));
  return result;
}

DecodedPng read_png_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw Failure(FailureKind::NotFound, "找不到文件：" + name);
    throw Failure(FailureKind::Unreadable, "无法读取文件：" + name + "（" + std::strerror(errno) + "）");
  }
  const FileDescriptor file(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw Failure(FailureKind::Unreadable, "无法读取文件：" + name + "（不是普通文件）");
  if (std::uint64_t(info.st_size) > kMaxDecodeBytes) throw Failure(FailureKind::TooLarge, "文件过大：" + name);

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(FailureKind::Unreadable, "无法读取文件：" + name + "（" + std::strerror(errno) + "）");
    if (n == 0) break;  // the file shrank under us; the decoder reports the truncation
    done += std::size_t(n);
  }
  try {
    return decode_png({bytes.data(), done});
  } catch (const Failure& failure) {
    throw Failure(failure.kind(), std::string(failure.what()) + "：" + name);
  }
}

}  // namespace imaging

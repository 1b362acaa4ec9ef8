/*
 * Checks the PNG reader against libspng, which serves as the reference decoder. Valid files come
 * from the conformance suite, from the library's own encoder and from chunks assembled by hand,
 * and each must open with the same 8-bit RGBA pixels the library produces. Damaged, truncated,
 * oversized and unreadable inputs must instead throw a Failure with the expected kind and reason
 * text. `reference_rgba8` supplies the expected pixels, and `PngFile` builds the hostile files.
 * Most cases go through both `read_png_file` and `decode_png`; a failure from the file path
 * appends the path to the reason.
 */
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "imaging/png.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

namespace fs = std::filesystem;

// The PNG conformance suite, carried with the tests (tests/data/pngsuite).
fs::path suite_folder() { return PNG_SUITE_DIR; }

// Reads the whole file into memory; a path that cannot be opened gives an empty vector rather than
// an error.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The same file decoded by the library directly: 8-bit output for up to 8 bits per sample,
// and for 16 bits the full samples rounded here.
std::vector<std::uint8_t> reference_rgba8(const std::vector<std::uint8_t>& png, bool* sixteen_bits) {
  // A plain decoding context over the in-memory bytes; any header error is reported through
  // EXPECT, so the test keeps running.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr header;
  EXPECT_EQ(spng_get_ihdr(ctx, &header), 0);
  *sixteen_bits = header.bit_depth == 16;
  // Sixteen-bit files are decoded at full precision so they can be rounded below, rather than
  // taking the library's own 8-bit reduction.
  const int format = *sixteen_bits ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t size = 0;
  // Asks the library for the output size in the chosen format: width × height × 4 bytes for RGBA8,
  // or × 8 for RGBA16.
  spng_decoded_image_size(ctx, format, &size);
  std::vector<std::uint8_t> raw(size);
  // SPNG_DECODE_TRNS turns a tRNS chunk into alpha, so keyed colours and short palettes come out
  // with the alpha the reader must also produce.
  EXPECT_EQ(spng_decode_image(ctx, raw.data(), size, format, SPNG_DECODE_TRNS), 0);
  spng_ctx_free(ctx);
  if (!*sixteen_bits) return raw;
  // Each 2-byte sample becomes one byte, so the reduced buffer has the RGBA8 size.
  std::vector<std::uint8_t> reduced(size / 2);
  for (std::size_t i = 0; i < reduced.size(); ++i) {
    std::uint16_t sample;
    // The RGBA16 output is in host byte order, so the sample is copied whole instead of being
    // assembled from big-endian bytes.
    std::memcpy(&sample, &raw[2 * i], 2);
    // Rounds to the nearest level: 0x8080 gives 32896 × 255 / 65535 = 128.0, so 128, and 0x0080
    // gives 0.498, so 0.
    reduced[i] = std::uint8_t(std::lround(sample * 255.0 / 65535.0));
  }
  return reduced;
}

// Walks every valid suite file and requires pixel-for-pixel agreement with the reference decode,
// plus the expected has_alpha flag.
TEST(PngRead, EveryValidSuiteFileOpensAsTheLibraryDecodesIt) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(suite_folder())) {
    const std::string name = entry.path().filename().string();
    // Suite files whose names start with 'x' are the deliberately broken ones, and they are tested
    // separately.
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const auto bytes = file_bytes(entry.path());
    DecodedPng png;
    ASSERT_NO_THROW(png = read_png_file(entry.path()));
    bool sixteen_bits = false;
    const auto expected = reference_rgba8(bytes, &sixteen_bits);
    // The size is checked first so that the memcmp below never reads past either buffer.
    ASSERT_EQ(std::size_t(png.image.width()) * png.image.height() * 4, expected.size());
    ASSERT_EQ(std::memcmp(png.image.data(), expected.data(), expected.size()), 0);
    // Names say it: colour type 4 and 6 carry alpha, and the t* files (except the opaque
    // tp0) have a tRNS chunk.
    const char colour_type = name[4];
    // rfind(prefix, 0) is a prefix test; a name such as "tbbn3p08.png" counts as having a tRNS
    // chunk, while "tp0n3p08.png" does not.
    const bool transparency_chunk = name[0] == 't' && name.rfind("tp0", 0) != 0;
    // Only the 12-character "xxxnCdBB.png" names carry the colour type at index 4, and the exif
    // files are skipped. For example, "basn6a08.png" has '6' there, so alpha is expected.
    if (name.size() == 12 && name.rfind("exif", 0) != 0) {
      EXPECT_EQ(png.has_alpha, colour_type == '4' || colour_type == '6' || transparency_chunk);
    }
    ++checked;
  }
  // Pins the number of valid suite files, so a missing or unreadable folder cannot pass by
  // checking nothing.
  EXPECT_EQ(checked, 161);
}

// Every colour type and bit depth, interlaced or not, at widths around a pixel's bytes and
// each filter type on its own: random samples, written by the library's encoder, open with the
// pixels the library decodes. A tRNS chunk (or a palette shorter than the indices) for some.
TEST(PngRead, EveryLayoutOpensAsTheLibraryDecodesIt) {
  // Each colour type is paired with exactly the bit depths PNG allows for it.
  const std::pair<std::uint8_t, std::vector<std::uint8_t>> layouts[] = {
      {SPNG_COLOR_TYPE_GRAYSCALE, {1, 2, 4, 8, 16}},       {SPNG_COLOR_TYPE_TRUECOLOR, {8, 16}},
      {SPNG_COLOR_TYPE_INDEXED, {1, 2, 4, 8}},             {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, {8, 16}},
      {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {8, 16}},
  };
  const int filters[] = {SPNG_FILTER_CHOICE_NONE, SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP,
                         SPNG_FILTER_CHOICE_AVG, SPNG_FILTER_CHOICE_PAETH};
  unsigned seed = 11;
  // A linear congruential generator seeded with 11, so every run encodes the same images; the
  // shift keeps the upper 16 bits, which vary more than the low ones.
  const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
  for (const auto& [colour_type, depths] : layouts)
    for (const std::uint8_t depth : depths)
      for (const std::uint8_t interlace : {std::uint8_t(0), std::uint8_t(1)})
        for (const std::uint32_t width : {1u, 3u, 9u, 37u})
          for (const int filter : filters) {
            // The trace names the layout, so a failure points to the single combination among the
            // 15 colour/depth pairs × 2 interlace settings × 4 widths × 5 filters.
            SCOPED_TRACE(::testing::Message() << "colour type " << int(colour_type) << ", " << int(depth) << " bits, "
                                            << (interlace ? "interlaced" : "progressive") << ", " << width
                                            << " wide, filter choice " << filter);
            spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
            // Encoding to a buffer lets spng_get_png_buffer hand the finished file back below.
            spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
            spng_set_option(ctx, SPNG_FILTER_CHOICE, filter);
            spng_ihdr header{};
            header.width = width;
            header.height = 11;
            header.bit_depth = depth;
            header.color_type = colour_type;
            header.interlace_method = interlace;
            spng_set_ihdr(ctx, &header);
            // About half the layouts get a tRNS chunk; the draw happens for every layout, so the
            // random sequence does not depend on colour type.
            const bool keyed = next() % 2 == 0;
            if (colour_type == SPNG_COLOR_TYPE_INDEXED) {
              spng_plte palette{};
              // Between 1 and 2^depth entries, so a palette can be shorter than the largest index
              // the samples produce.
              palette.n_entries = 1 + next() % (1u << depth);
              for (auto& entry : palette.entries)
                entry = {std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next()), 255};
              spng_set_plte(ctx, &palette);
            }
            // Colour types that already carry alpha may not have a tRNS chunk.
            if (keyed && colour_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA && colour_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) {
              spng_trns transparency{};
              // Keys stay below the small sample values used below. For example, depth 1 gives
              // min(3, 2) = 2, so keys are 0 or 1, and depth 16 is capped at 8 bits, so keys are 0
              // to 2.
              const unsigned values = std::min(3u, 1u << std::min<unsigned>(depth, 8));  // as the samples below
              transparency.gray = std::uint16_t(next() % values);
              transparency.red = std::uint16_t(next() % values);
              transparency.green = std::uint16_t(next() % values);
              transparency.blue = std::uint16_t(next() % values);
              // One palette alpha of 77 for index 0; only indexed images use it, and the grey and
              // RGB keys apply to their own colour types.
              transparency.n_type3_entries = 1;
              transparency.type3_alpha[0] = 77;
              spng_set_trns(ctx, &transparency);
            }
            const int channels = colour_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                                 : colour_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                 : colour_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                                                                   : 1;
            // Few sample values, so that some pixels match the tRNS colour.
            std::vector<std::uint8_t> samples((width * unsigned(channels) * depth + 7) / 8 * header.height);
            // Three bytes in four are 0, 1 or 2 and the rest are random, which mixes runs that
            // match the key with full-range values.
            for (auto& sample : samples) sample = std::uint8_t(next() % 4 == 0 ? next() : next() % 3);
            ASSERT_EQ(spng_encode_image(ctx, samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
            std::size_t length = 0;
            int error = 0;
            // The buffer belongs to the caller and is released with free once it has been copied
            // into the vector.
            auto* data = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
            const std::vector<std::uint8_t> png(data, data + length);
            std::free(data);
            spng_ctx_free(ctx);

            // The encoded file goes through the reader's in-memory path and is compared with the
            // library's own decode of the same bytes.
            const DecodedPng decoded = decode_png(png);
            bool sixteen_bits = false;
            const auto expected = reference_rgba8(png, &sixteen_bits);
            ASSERT_EQ(std::size_t(decoded.image.width()) * decoded.image.height() * 4, expected.size());
            EXPECT_EQ(std::memcmp(decoded.image.data(), expected.data(), expected.size()), 0);
          }
}

TEST(PngRead, HandCheckedPixels) {
  // Palette with partial transparency: the suite documents alpha levels 0x00, 0x55, 0xAA, 0xFF.
  const DecodedPng palette = read_png_file(suite_folder() / "tm3n3p02.png");
  std::set<int> alphas;
  for (int y = 0; y < palette.image.height(); ++y)
    for (int x = 0; x < palette.image.width(); ++x) alphas.insert(palette.image.row(y)[4 * x + 3]);
  EXPECT_EQ(alphas, (std::set<int>{0x00, 0x55, 0xAA, 0xFF}));

  // 1-bit grey expands to 0 and 255, never 1.
  const DecodedPng one_bit = read_png_file(suite_folder() / "basn0g01.png");
  EXPECT_FALSE(one_bit.has_alpha);
  for (int x = 0; x < one_bit.image.width(); ++x) {
    const auto p = testing::pixel_at(one_bit.image, x, 0);
    EXPECT_TRUE(p == (testing::Pixel{0, 0, 0, 255}) || p == (testing::Pixel{255, 255, 255, 255}));
  }
}

TEST(PngRead, SixteenBitSamplesRoundToNearest) {
  // The library's own 8-bit output keeps the high byte (0xE739 -> 231) where v * 255 / 65535
  // rounds to 230; the two never differ by more than one.
  const auto bytes = file_bytes(suite_folder() / "basn2c16.png");
  const DecodedPng png = decode_png(bytes);
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, bytes.data(), bytes.size());
  // Sized for the suite's 32 × 32 picture at 4 bytes per pixel; flag 0 means no tRNS handling,
  // which an RGB file does not need here.
  std::vector<std::uint8_t> high_bytes(32 * 32 * 4);
  ASSERT_EQ(spng_decode_image(ctx, high_bytes.data(), high_bytes.size(), SPNG_FMT_RGBA8, 0), 0);
  spng_ctx_free(ctx);
  int differing = 0;
  for (std::size_t i = 0; i < high_bytes.size(); ++i) {
    // Signed difference, so the test sees the reader's rounding move both up and down relative to
    // the library's high-byte result.
    const int difference = png.image.data()[i] - high_bytes[i];
    ASSERT_LE(std::abs(difference), 1) << i;
    differing += difference != 0;
  }
  // At least one difference is required, which shows the reader rounds rather than truncating as
  // the library does.
  EXPECT_GT(differing, 0);
  // Byte 12 is the red sample of the fourth pixel in the top row.
  EXPECT_EQ(png.image.data()[12], 230);
}

// Each broken suite file must throw a Failure of the listed kind, with a reason that is exactly
// the listed text, a full-width colon and the path.
TEST(PngRead, CorruptSuiteFilesFailCleanly) {
  const std::string not_png = "不是 PNG 文件", structure = "PNG 文件已损坏（文件结构无效）",
                    checksum = "PNG 文件已损坏（校验和错误）";
  const struct {
    const char* name;
    FailureKind kind;
    std::string reason;
  } cases[] = {
      {"xs1n0g01.png", FailureKind::NotPng, not_png},     {"xs2n0g01.png", FailureKind::NotPng, not_png},
      {"xs4n0g01.png", FailureKind::NotPng, not_png},     {"xs7n0g01.png", FailureKind::NotPng, not_png},
      {"xcrn0g04.png", FailureKind::NotPng, not_png},     {"xlfn0g04.png", FailureKind::NotPng, not_png},
      {"xhdn0g08.png", FailureKind::Corrupt, checksum},   {"xc1n0g08.png", FailureKind::Corrupt, structure},
      {"xc9n2c08.png", FailureKind::Corrupt, structure},  {"xd0n2c08.png", FailureKind::Corrupt, structure},
      {"xd3n2c08.png", FailureKind::Corrupt, structure},  {"xd9n2c08.png", FailureKind::Corrupt, structure},
      {"xdtn0g01.png", FailureKind::Corrupt, "PNG 文件已损坏（没有图像数据）"},
      {"xcsn0g01.png", FailureKind::Corrupt, checksum},
  };
  for (const auto& c : cases) {
    try {
      read_png_file(suite_folder() / c.name);
      ADD_FAILURE() << c.name << " opened";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << c.name << ": " << failure.what();
      // The expected text is built from the reason string, a full-width colon and the full path,
      // so any change to the wording or the separator fails here.
      EXPECT_EQ(failure.what(), c.reason + "：" + (suite_folder() / c.name).string()) << "the reason, naming the file";
    }
  }
}

TEST(PngRead, TruncatedFilesFailAtEveryLength) {
  const auto bytes = file_bytes(suite_folder() / "basi6a08.png");
  // Every length up to 100 bytes is tried, then every 97th byte up to the full file, which keeps
  // the loop short while still cutting inside each chunk.
  for (std::size_t length = 0; length < bytes.size(); length += (length < 100 ? 1 : 97)) {
    try {
      decode_png({bytes.data(), length});
      ADD_FAILURE() << "opened at length " << length;
    } catch (const Failure& failure) {
      // Fewer than 8 bytes cannot hold the full signature, so the file is not a PNG; from 8 bytes
      // on, it is a damaged one.
      EXPECT_EQ(failure.kind(), length < 8 ? FailureKind::NotPng : FailureKind::Corrupt) << length;
    }
  }
}

// PNG files made chunk by chunk, for the damaged and hostile cases.
struct PngFile {
  // The file under construction: the signature, then each chunk appended in the order of the
  // calls.
  std::vector<std::uint8_t> bytes;

  PngFile() {
    // The fixed 8-byte PNG signature that every file starts with.
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes.assign(signature, signature + 8);
  }

  static void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(value >> s));
  }
  // Appends a chunk as a 4-byte big-endian length, a 4-byte type, the data and a CRC-32 over type
  // and data; returns *this so calls can be chained.
  PngFile& chunk(const char* type, const std::vector<std::uint8_t>& data) {
    put_u32(bytes, std::uint32_t(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), typed.begin(), typed.end());
    // Standard CRC-32 (reflected polynomial 0xEDB88320, register starting at all ones and inverted
    // at the end), computed bit by bit.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : typed) {
      crc ^= byte;
      // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
      // is XORed in only on a 1 bit.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put_u32(bytes, crc ^ 0xFFFFFFFF);
    return *this;
  }
  // IHDR holds 13 bytes: width, height, depth, colour type, then compression 0, filter 0 and the
  // interlace method. The default colour type 6 is RGBA.
  PngFile& header(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t interlace = 0,
                  std::uint8_t colour_type = 6) {
    std::vector<std::uint8_t> data;
    put_u32(data, width);
    put_u32(data, height);
    data.insert(data.end(), {bit_depth, colour_type, 0, 0, interlace});
    return chunk("IHDR", data);
  }
  // Rows of zero samples, filter type 0, as stored (uncompressed) deflate blocks.
  PngFile& zero_rows(std::uint32_t width, std::uint8_t bit_depth, int rows) {
    // Each row is a filter byte plus width × 4 samples of bit_depth bits, which is width ×
    // bit_depth / 2 bytes; 4 pixels at 8 bits give 1 + 16 = 17.
    const std::vector<std::uint8_t> raw(std::size_t(rows) * (1 + std::size_t(width) * bit_depth / 2), 0);
    // The zlib header 0x78 0x01: 32 KiB window, deflate, and 0x7801 = 30721 = 31 × 991, so the
    // header check passes.
    std::vector<std::uint8_t> stream = {0x78, 0x01};
    // A stored block holds at most 65535 bytes, so larger data is split into several blocks.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
      const auto length = std::uint16_t(std::min<std::size_t>(65535, raw.size() - at));
      // Block header byte 0 means stored with the final bit clear, then LEN and its complement
      // NLEN, little-endian. No final block or Adler-32 is ever written, so this stream has no
      // end.
      stream.insert(stream.end(), {0, std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(~length & 255),
                                   std::uint8_t((~length >> 8) & 255)});
      stream.insert(stream.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + length));
    }
    return chunk("IDAT", stream);
  }
  PngFile& end() { return chunk("IEND", {}); }
  PngFile& flip_byte(std::size_t at) {
    // XOR with 0x40 changes exactly one bit; offset 29 is the first byte of the IHDR's CRC (8
    // signature + 4 length + 4 type + 13 data).
    bytes[at] ^= 0x40;
    return *this;
  }
};

// A valid signature and IHDR announcing width x height RGBA, then a tiny IDAT.
std::vector<std::uint8_t> header_only_png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth) {
  // The IDAT is a zlib header, one empty final stored block (length 0, complement 0xFFFF) and no
  // Adler-32, so a reader that gets past the size checks fails on missing data.
  return PngFile()
      .header(width, height, bit_depth)
      .chunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF})
      .end()
      .bytes;
}

// Each header must be refused as TooLarge from the IHDR alone, before any pixel memory is
// allocated.
TEST(PngRead, HugeHeadersAreRefusedBeforeDecoding) {
  const struct {
    std::uint32_t width, height;
    std::uint8_t depth;
  } bombs[] = {
      {100000, 100000, 8},  // ten billion pixels
      {16385, 16384, 8},    // just over the side limit
      {16384, 16384, 16},   // within it, but 2 GiB to decode at 16 bits
      {0x7FFFFFFF, 1, 8},
  };
  for (const auto& bomb : bombs) {
    const auto png = header_only_png(bomb.width, bomb.height, bomb.depth);
    try {
      decode_png(png);
      ADD_FAILURE() << bomb.width << "x" << bomb.height;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::TooLarge) << bomb.width << "x" << bomb.height << ": " << failure.what();
    }
  }
  // The same construction at a sane size gets past the header and fails on the short data.
  try {
    // A control case: the same file shape at 64 × 64 shows that the refusals above come from size,
    // not from the short data.
    decode_png(header_only_png(64, 64, 8));
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Corrupt);
  }
}

// Every reason a user meets reads in Chinese and names the file; the picture's memory is not
// taken for a file that cannot fill it.
TEST(PngRead, DamagedFilesSayWhyInChinese) {
  const auto good = file_bytes(suite_folder() / "basn6a08.png");
  const auto cut = std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
  auto bad_data_checksum = good;
  // The file ends with the 12-byte IEND chunk, so the byte 13 from the end is the last byte of the
  // chunk before it.
  bad_data_checksum[good.size() - 13] ^= 1;  // the last byte of the IDAT's checksum
  const std::string truncated = "PNG 文件不完整（数据被截断）", checksum = "PNG 文件已损坏（校验和错误）";
  // In the built cases, flip_byte(29) damages the IHDR's CRC, interlace method 7 is undefined, and
  // "QUUX" starts with an uppercase letter, which marks it as a critical chunk a reader must
  // understand.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    FailureKind kind;
    std::string reason;
  } cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}, FailureKind::NotPng, "不是 PNG 文件"},
      {"cut in half", cut, FailureKind::Corrupt, truncated},
      {"no image data", PngFile().header(4, 4, 8).end().bytes, FailureKind::Corrupt, "PNG 文件已损坏（没有图像数据）"},
      {"a bad header checksum", PngFile().header(4, 4, 8).zero_rows(4, 8, 4).end().flip_byte(29).bytes,
       FailureKind::Corrupt, checksum},
      {"a bad data checksum", bad_data_checksum, FailureKind::Corrupt, checksum},
      {"an unknown interlace method", PngFile().header(4, 4, 8, 7).zero_rows(4, 8, 4).end().bytes,
       FailureKind::Corrupt, "PNG 文件使用了不支持的格式"},
      {"an unknown critical chunk", PngFile().header(4, 4, 8).chunk("QUUX", {1}).zero_rows(4, 8, 4).end().bytes,
       FailureKind::Corrupt, "PNG 文件使用了不支持的格式"},
      {"a side over the limit", header_only_png(16385, 4, 8), FailureKind::TooLarge,
       "PNG 图像过大：16385×4 像素，超过 16384×16384 像素的上限"},
      {"16 bits over the memory limit", header_only_png(16384, 16384, 16), FailureKind::TooLarge,
       "PNG 图像过大：16384×16384 像素，16 位图像解码需要的内存超过 1 GiB 的上限"},
  };
  // The process id in the name keeps parallel test runs from writing to the same file.
  const fs::path path = fs::temp_directory_path() / ("damaged." + std::to_string(::getpid()) + ".png");
  for (const auto& c : cases) {
    // Opening the file again truncates it, so each case replaces the previous one's bytes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                std::streamsize(c.bytes.size()));
    try {
      read_png_file(path);
      ADD_FAILURE() << c.what << " opened";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), c.kind) << c.what;
      EXPECT_EQ(failure.what(), c.reason + "：" + path.string()) << c.what;
    }
  }
  fs::remove(path);
}

// Rows of random samples, each after a filter byte that cycles through the five filters.
std::vector<std::uint8_t> filtered_rows(std::size_t row_bytes, int rows, unsigned seed) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < rows; ++y) {
    // Filter types 0 to 4 in turn, so six rows use each filter at least once.
    raw.push_back(std::uint8_t(y % 5));
    for (std::size_t i = 0; i < row_bytes; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Takes the top byte of the generator state, whose bits vary more than the low ones.
      raw.push_back(std::uint8_t(seed >> 24));
    }
  }
  return raw;
}

// A zlib stream of `data`, with the given window (8-15 bits) and optionally a preset dictionary.
std::vector<std::uint8_t> zlib_stream(const std::vector<std::uint8_t>& data, int window_bits = 15,
                                      const std::vector<std::uint8_t>& dictionary = {}) {
  z_stream z{};
  // Compression level 6, the given window size (9 gives a 512-byte window) and memory level 8.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // A preset dictionary sets the FDICT bit in the zlib header, which PNG image data may not use.
  if (!dictionary.empty()) deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
  // deflateBound is large enough that a single Z_FINISH call can complete the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<std::uint8_t*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> part(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
  // The end is clamped to the vector's size, so a range past the end simply stops at the last
  // byte.
  return {bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(std::min(to, bytes.size()))};
}

// The image data's zlib stream in its odd and damaged forms: each file opens with the pixels the
// library decodes, or is refused with the reason a user has read for it before, whether it is
// read from a file (its chunks joined in place) or from bytes in memory.
TEST(PngRead, ImageDataStreamsOpenOrFailAsTheyAlwaysHave) {
  constexpr std::uint32_t kWidth = 40, kHeight = 6;
  // Six rows of 1 + 160 bytes: 966 bytes in all.
  const auto raw = filtered_rows(kWidth * 4, kHeight, 7);
  const auto stream = zlib_stream(raw);
  const auto rgba = [&](std::vector<std::vector<std::uint8_t>> idat_chunks) {
    PngFile file;
    file.header(kWidth, kHeight, 8);
    for (const auto& data : idat_chunks) file.chunk("IDAT", data);
    return file.end().bytes;
  };
  auto bad_checksum = stream;
  // The last byte of a zlib stream belongs to its Adler-32.
  bad_checksum.back() ^= 1;
  auto bad_header_check = stream;
  // Changing the flag byte breaks the rule that the two header bytes, read as one number, are a
  // multiple of 31.
  bad_header_check[1] ^= 1;
  auto with_trailing_bytes = stream;
  with_trailing_bytes.insert(with_trailing_bytes.end(), {1, 2, 3});
  auto longer = raw;
  // 300 extra bytes beyond what the picture needs; these must be ignored rather than rejected.
  longer.insert(longer.end(), raw.begin(), raw.begin() + 300);
  auto unknown_filter = raw;
  // Offset 2 × 161 = 322 is the filter byte of the third row; 5 is not a defined filter type.
  unknown_filter[2 * (kWidth * 4 + 1)] = 5;

  // Identical rows 801 bytes apart, compressed with a 32 KiB window, under a header that says
  // 512 bytes: zlib has always read it with a 32 KiB window.
  std::vector<std::uint8_t> repeated;
  // One row of 1 + 800 bytes, repeated four times to fill a 200 × 4 RGBA picture, so the copies
  // are 801 bytes apart.
  const auto one_row = filtered_rows(200 * 4, 1, 3);
  for (int y = 0; y < 4; ++y) repeated.insert(repeated.end(), one_row.begin(), one_row.end());
  auto overreaching = zlib_stream(repeated);
  // CMF 0x18 means deflate with CINFO 1, a 2^(1+8) = 512-byte window, which is shorter than the
  // 801-byte back-references.
  overreaching[0] = 0x18;                                         // 512-byte window
  // Keeps only the two level bits, clearing FDICT and the old check bits.
  overreaching[1] = std::uint8_t(overreaching[1] & 0xC0);         // the level, then the check bits:
  // Adds the check so the header divides by 31. At level 6, FLG starts at 0x80; (6144 + 128) % 31
  // = 10, so 21 is added, giving 0x95, and 6293 = 31 × 203.
  overreaching[1] = std::uint8_t(overreaching[1] + (31 - (0x18 * 256 + overreaching[1]) % 31) % 31);

  const std::string invalid = "PNG 文件已损坏（图像数据无效）", truncated = "PNG 文件不完整（数据被截断）";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string reason;  // empty when the file opens
  } cases[] = {
      {"one IDAT", rgba({stream}), ""},
      {"the stream over three IDATs, one empty", rgba({part(stream, 0, 9), {}, part(stream, 9, stream.size())}), ""},
      {"bytes after the stream's end", rgba({with_trailing_bytes}), ""},
      {"more data than the picture holds", rgba({zlib_stream(longer)}), ""},
      {"a 512-byte window the stream keeps to", rgba({zlib_stream(raw, 9)}), ""},
      {"a 512-byte window the stream reaches beyond", PngFile().header(200, 4, 8).chunk("IDAT", overreaching).end().bytes,
       ""},
      {"palette indices beyond the palette",
       PngFile()
           .header(5, 2, 8, 0, 3)
           .chunk("PLTE", {10, 20, 30, 40, 50, 60})
           .chunk("IDAT", zlib_stream({0, 0, 0, 1, 200, 0, 1, 1, 255, 2, 0, 9}))
           .end()
           .bytes,
       ""},
      {"a text chunk between the image data and the end",
       PngFile().header(kWidth, kHeight, 8).chunk("IDAT", stream).chunk("tEXt", {'a', 0, 'b'}).end().bytes, ""},
      {"a wrong Adler-32", rgba({bad_checksum}), invalid},
      // Opened before: the checksum went unread once the picture was full.
      {"a wrong Adler-32 in an IDAT of its own",
       rgba({part(bad_checksum, 0, bad_checksum.size() - 4), part(bad_checksum, bad_checksum.size() - 4, bad_checksum.size())}),
       invalid},
      {"a zlib header whose check bits are wrong", rgba({bad_header_check}), invalid},
      {"a preset dictionary", rgba({zlib_stream(raw, 15, {1, 2, 3, 4})}), invalid},
      {"an unknown filter type", rgba({zlib_stream(unknown_filter)}), invalid},
      {"an unknown filter type before the stream ends early",
       rgba({zlib_stream(part(unknown_filter, 0, 3 * (kWidth * 4 + 1)))}), invalid},
      {"a stream that ends before the picture", rgba({zlib_stream(part(raw, 0, raw.size() - 50))}), truncated},
      {"a stream cut off in the middle", rgba({part(stream, 0, stream.size() / 2)}), truncated},
  };
  const fs::path path = fs::temp_directory_path() / ("streams." + std::to_string(::getpid()) + ".png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                std::streamsize(c.bytes.size()));
    // Each case runs both from memory and from a file, since the two paths must agree on pixels
    // and on the reason, apart from the appended path.
    for (const bool from_file : {false, true}) {
      try {
        const DecodedPng png = from_file ? read_png_file(path) : decode_png(c.bytes);
        EXPECT_EQ(c.reason, "") << "opened; from a file: " << from_file;
        bool sixteen_bits = false;
        // The expected pixels come from the library decoding the same bytes, so cases such as
        // trailing bytes or short palettes match whatever the library does.
        const auto expected = reference_rgba8(c.bytes, &sixteen_bits);
        ASSERT_EQ(std::size_t(png.image.width()) * png.image.height() * 4, expected.size());
        EXPECT_EQ(std::memcmp(png.image.data(), expected.data(), expected.size()), 0);
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::Corrupt);
        // The file path's reason ends with a full-width colon and the path; the in-memory reason
        // is the bare text.
        EXPECT_EQ(failure.what(), c.reason + (from_file ? "：" + path.string() : "")) << "from a file: " << from_file;
      }
    }
  }
  fs::remove(path);
}

// Decodes under an address-space limit far below the picture's size: 0 when the file is
// refused as damaged, 2 when the picture's memory was asked for first (bad_alloc).
int decode_with_little_memory(const std::vector<std::uint8_t>& file) {
  // The first field of /proc/self/statm is the process's total virtual size in pages.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  // The current address space plus 256 MiB: enough to keep running, but far less than the pictures
  // below would need.
  const rlim_t limit = pages * std::size_t(::sysconf(_SC_PAGESIZE)) + (256u << 20);
  // Soft and hard limits are set together; this runs only inside the death test's child process,
  // so the test process keeps its own limit.
  const rlimit address_space{limit, limit};
  ::setrlimit(RLIMIT_AS, &address_space);
  try {
    decode_png(file);
  } catch (const Failure& failure) {
    // 0 when the data is refused as corrupt, 1 for any other Failure kind; only 0 passes the check
    // below.
    return failure.kind() == FailureKind::Corrupt ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return 2;
  }
  // 3 when the file opened, which should not happen with two rows of data.
  return 3;
}

TEST(PngRead, ShortDataIsRefusedBeforeThePictureMemoryIsTaken) {
  // Each file declares a picture of roughly 1 GiB but supplies only two rows of data, so the
  // reader must see the data is short before it allocates.
  const std::vector<std::uint8_t> files[] = {
      PngFile().header(11000, 11000, 16).zero_rows(11000, 16, 2).end().bytes,  // 968 MB at 16 bits
      PngFile().header(16384, 16384, 8).zero_rows(16384, 8, 2).end().bytes,    // 1 GiB at 8 bits
      PngFile().header(16384, 16384, 8).zero_rows(16384, 8, 2).end().flip_byte(29).bytes,  // bad checksum
  };
  // EXPECT_EXIT runs the decode in a child process, so the address-space limit stays there; _Exit
  // reports the code without running destructors or exit handlers.
  for (const auto& file : files) EXPECT_EXIT(std::_Exit(decode_with_little_memory(file)), ::testing::ExitedWithCode(0), "");
}

TEST(PngRead, TheLargestPictureOpensAndFitsOnACanvasWithAMargin) {
  // A 16384-pixel side gets past the size checks (and fails on its short data); the canvas
  // for it and its margin is accepted.
  try {
    decode_png(header_only_png(16384, 1, 8));
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Corrupt) << failure.what();
  }
  // The largest accepted side plus a 10-pixel margin must still be a valid Document size.
  EXPECT_NO_THROW(Document(16384 + 10, 16384 + 10));
}

TEST(PngRead, FileErrorsHaveTheirOwnKinds) {
  // A folder per process holds the test files; it is removed at the end.
  const fs::path folder = fs::temp_directory_path() / ("png_read_test." + std::to_string(::getpid()));
  fs::create_directories(folder);
  // A zero-length file, which opens but cannot hold a signature.
  std::ofstream(folder / "empty.png").close();
  std::ofstream(folder / "text.png") << "hello, this is not a picture";
  // With no writer, a blocking open of a pipe would wait for ever.
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  // Each path fails in a different way: a pipe or a folder cannot be read as a file, a missing
  // file or folder is not found, and empty or text content is not a PNG.
  const std::pair<fs::path, FailureKind> cases[] = {
      {folder / "pipe.png", FailureKind::Unreadable},
      {folder / "missing.png", FailureKind::NotFound},
      {folder / "missing" / "x.png", FailureKind::NotFound},
      {folder, FailureKind::Unreadable},
      {folder / "empty.png", FailureKind::NotPng},
      {folder / "text.png", FailureKind::NotPng},
  };
  for (const auto& [path, kind] : cases) {
    try {
      read_png_file(path);
      ADD_FAILURE() << path;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), kind) << path << ": " << failure.what();
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace imaging

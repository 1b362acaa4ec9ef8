#include <gtest/gtest.h>
#include <spng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/failure.hpp"
#include "imaging/png.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

namespace fs = std::filesystem;

// The PNG conformance suite, carried with the tests (tests/data/pngsuite).
fs::path suite_folder() { return PNG_SUITE_DIR; }

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The same file decoded by the library directly: 8-bit output for up to 8 bits per sample,
// and for 16 bits the full samples rounded here.
std::vector<std::uint8_t> reference_rgba8(const std::vector<std::uint8_t>& png, bool* sixteen_bits) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  spng_ihdr header;
  EXPECT_EQ(spng_get_ihdr(ctx, &header), 0);
  *sixteen_bits = header.bit_depth == 16;
  const int format = *sixteen_bits ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
  std::size_t size = 0;
  spng_decoded_image_size(ctx, format, &size);
  std::vector<std::uint8_t> raw(size);
  EXPECT_EQ(spng_decode_image(ctx, raw.data(), size, format, SPNG_DECODE_TRNS), 0);
  spng_ctx_free(ctx);
  if (!*sixteen_bits) return raw;
  std::vector<std::uint8_t> reduced(size / 2);
  for (std::size_t i = 0; i < reduced.size(); ++i) {
    std::uint16_t sample;
    std::memcpy(&sample, &raw[2 * i], 2);
    reduced[i] = std::uint8_t(std::lround(sample * 255.0 / 65535.0));
  }
  return reduced;
}

TEST(PngRead, EveryValidSuiteFileOpensAsTheLibraryDecodesIt) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(suite_folder())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const auto bytes = file_bytes(entry.path());
    DecodedPng png;
    ASSERT_NO_THROW(png = read_png_file(entry.path()));
    bool sixteen_bits = false;
    const auto expected = reference_rgba8(bytes, &sixteen_bits);
    ASSERT_EQ(std::size_t(png.image.width()) * png.image.height() * 4, expected.size());
    ASSERT_EQ(std::memcmp(png.image.data(), expected.data(), expected.size()), 0);
    // Names say it: colour type 4 and 6 carry alpha, and the t* files (except the opaque
    // tp0) have a tRNS chunk.
    const char colour_type = name[4];
    const bool transparency_chunk = name[0] == 't' && name.rfind("tp0", 0) != 0;
    if (name.size() == 12 && name.rfind("exif", 0) != 0) {
      EXPECT_EQ(png.has_alpha, colour_type == '4' || colour_type == '6' || transparency_chunk);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 161);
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
  std::vector<std::uint8_t> high_bytes(32 * 32 * 4);
  ASSERT_EQ(spng_decode_image(ctx, high_bytes.data(), high_bytes.size(), SPNG_FMT_RGBA8, 0), 0);
  spng_ctx_free(ctx);
  int differing = 0;
  for (std::size_t i = 0; i < high_bytes.size(); ++i) {
    const int difference = png.image.data()[i] - high_bytes[i];
    ASSERT_LE(std::abs(difference), 1) << i;
    differing += difference != 0;
  }
  EXPECT_GT(differing, 0);
  EXPECT_EQ(png.image.data()[12], 230);
}

TEST(PngRead, CorruptSuiteFilesFailCleanly) {
  const std::pair<const char*, FailureKind> cases[] = {
      {"xs1n0g01.png", FailureKind::NotPng},  {"xs2n0g01.png", FailureKind::NotPng},
      {"xs4n0g01.png", FailureKind::NotPng},  {"xs7n0g01.png", FailureKind::NotPng},
      {"xcrn0g04.png", FailureKind::NotPng},  {"xlfn0g04.png", FailureKind::NotPng},
      {"xhdn0g08.png", FailureKind::Corrupt}, {"xc1n0g08.png", FailureKind::Corrupt},
      {"xc9n2c08.png", FailureKind::Corrupt}, {"xd0n2c08.png", FailureKind::Corrupt},
      {"xd3n2c08.png", FailureKind::Corrupt}, {"xd9n2c08.png", FailureKind::Corrupt},
      {"xdtn0g01.png", FailureKind::Corrupt}, {"xcsn0g01.png", FailureKind::Corrupt},
  };
  for (const auto& [name, kind] : cases) {
    try {
      read_png_file(suite_folder() / name);
      ADD_FAILURE() << name << " opened";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), kind) << name << ": " << failure.what();
      EXPECT_NE(std::string(failure.what()).find(name), std::string::npos) << "the message names the file";
    }
  }
}

TEST(PngRead, TruncatedFilesFailAtEveryLength) {
  const auto bytes = file_bytes(suite_folder() / "basi6a08.png");
  for (std::size_t length = 0; length < bytes.size(); length += (length < 100 ? 1 : 97)) {
    try {
      decode_png({bytes.data(), length});
      ADD_FAILURE() << "opened at length " << length;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), length < 8 ? FailureKind::NotPng : FailureKind::Corrupt) << length;
    }
  }
}

// A valid signature and IHDR announcing width x height RGBA8, then a tiny IDAT.
std::vector<std::uint8_t> header_only_png(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&png](const char* type, std::vector<std::uint8_t> data) {
    const std::uint32_t n = std::uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(n >> s));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : typed) {
      crc ^= byte;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(crc >> s));
  };
  std::vector<std::uint8_t> ihdr;
  for (const std::uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(std::uint8_t(v >> s));
  ihdr.insert(ihdr.end(), {bit_depth, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF});
  chunk("IEND", {});
  return png;
}

TEST(PngRead, HugeHeadersAreRefusedBeforeDecoding) {
  const struct {
    std::uint32_t width, height;
    std::uint8_t depth;
  } bombs[] = {
      {100000, 100000, 8},  // ten billion pixels
      {16385, 16384, 8},    // just over the pixel limit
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
    decode_png(header_only_png(64, 64, 8));
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Corrupt);
  }
}

TEST(PngRead, FileErrorsHaveTheirOwnKinds) {
  const fs::path folder = fs::temp_directory_path() / ("png_read_test." + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "empty.png").close();
  std::ofstream(folder / "text.png") << "hello, this is not a picture";
  const std::pair<fs::path, FailureKind> cases[] = {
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

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/failure.hpp"
#include "imaging/png.hpp"

namespace imaging {
namespace {

namespace fs = std::filesystem;

Image noise_image(int width, int height, unsigned seed) {
  Image image(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 4; ++x) image.row(y)[x] = std::uint8_t(random() % 7 == 0 ? random() : x / 8 + y);
  return image;
}

bool same_pixels(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4) != 0) return false;
  return true;
}

TEST(PngWrite, RoundTripsExactly) {
  PngEncoder encoder;  // one encoder across sizes: its buffers are reused, never stale
  for (const auto& [w, h] : {std::pair{1, 1}, {300, 200}, {7, 1}, {1, 9}, {64, 64}}) {
    const Image image = noise_image(w, h, unsigned(w * h));
    const auto file = encoder.encode(image);
    const DecodedPng back = decode_png(file);
    EXPECT_TRUE(back.has_alpha);
    EXPECT_TRUE(same_pixels(back.image, image)) << w << "x" << h;
  }
}

TEST(PngWrite, WritesPlainNonInterlacedRgba8) {
  PngEncoder encoder;
  const auto file = encoder.encode(noise_image(5, 3, 1));
  // A strict decoder (CRC of every chunk checked) reads it and sees 8-bit RGBA, no interlace.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr header;
  ASSERT_EQ(spng_get_ihdr(ctx, &header), 0);
  EXPECT_EQ(header.width, 5u);
  EXPECT_EQ(header.height, 3u);
  EXPECT_EQ(header.bit_depth, 8);
  EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  EXPECT_EQ(header.interlace_method, SPNG_INTERLACE_NONE);
  std::vector<std::uint8_t> pixels(5 * 3 * 4);
  EXPECT_EQ(spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0), 0);
  spng_ctx_free(ctx);
  const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(std::memcmp(file.data() + file.size() - 12, iend, 12), 0);
}

class AtomicSave : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("atomic_save_test." + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }
  std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  int files_in_folder() { return int(std::distance(fs::directory_iterator(folder_), fs::directory_iterator())); }
  FailureKind failed_save(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    try {
      save_file_atomically(path, bytes);
    } catch (const Failure& failure) {
      return failure.kind();
    }
    ADD_FAILURE() << "save succeeded";
    return FailureKind::NotPng;
  }
  fs::path folder_;
};

TEST_F(AtomicSave, ReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = folder_ / "out.png";
  save_file_atomically(target, std::vector<std::uint8_t>{'o', 'l', 'd'});
  save_file_atomically(target, std::vector<std::uint8_t>{'n', 'e', 'w', '!'});
  EXPECT_EQ(contents(target), "new!");
  EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(AtomicSave, AFailedWriteKeepsThePreviousFile) {
  const fs::path target = folder_ / "out.png";
  save_file_atomically(target, std::vector<std::uint8_t>{'o', 'l', 'd'});
  // Limit the size of any file this process writes, so the new, larger one fails half-way.
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  const FailureKind kind = failed_save(target, std::vector<std::uint8_t>(100000, 7));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(kind, FailureKind::WriteFailed);
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(files_in_folder(), 1) << "the temporary file is removed";
}

TEST_F(AtomicSave, MissingOrProtectedFoldersHaveTheirOwnKinds) {
  EXPECT_EQ(failed_save(folder_ / "no such folder" / "out.png", {1}), FailureKind::TargetMissing);
  std::ofstream(folder_ / "plain file").close();
  EXPECT_EQ(failed_save(folder_ / "plain file" / "out.png", {1}), FailureKind::TargetMissing);
  fs::create_directory(folder_ / "out.png.dir");
  EXPECT_EQ(failed_save(folder_ / "out.png.dir", {1}), FailureKind::WriteFailed) << "a folder is in the way";
  EXPECT_EQ(files_in_folder(), 2);
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(failed_save(folder_ / "out.png", {1}), FailureKind::ReadOnly);
}

}  // namespace
}  // namespace imaging

/*
 * Tests PNG writing and the atomic save. Encoded images must decode back to identical pixels as
 * plain 8-bit RGBA, and a strict decoder must accept them. Encoding from a row callback, asked for
 * top to bottom, must give the same bytes as encoding a whole Image. The AtomicSave fixture gives
 * each test its own temporary folder and checks that `save_file_atomically` replaces a file only
 * when the write completes, maps each kind of unwritable place to its own failure kind and
 * message, follows symbolic links to their targets, keeps permission bits, and removes temporary
 * files left behind by processes that have exited.
 */
#include <gtest/gtest.h>
#include <spng.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
  // Mostly a smooth ramp (x / 8 + y) with about one random byte in seven, so the encoder sees both
  // compressible and noisy data; the same seed always gives the same image.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 4; ++x) image.row(y)[x] = std::uint8_t(random() % 7 == 0 ? random() : x / 8 + y);
  return image;
}

// Compares only width × 4 bytes per row, so row padding, if any, does not affect the result.
bool same_pixels(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width()) * 4) != 0) return false;
  return true;
}

TEST(PngWrite, RoundTripsExactly) {
  PngEncoder encoder;  // one encoder across sizes: its buffers are reused, never stale
  // Sizes include single pixels, single rows and single columns, and the order moves from small to
  // large and back, which catches buffers kept from a previous size.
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
  // Treats a bad CRC in any chunk, critical or not, as an error instead of letting the library
  // skip or ignore it.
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
  // An empty IEND chunk with its fixed CRC must be the last 12 bytes of the file.
  const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(std::memcmp(file.data() + file.size() - 12, iend, 12), 0);
}

TEST(PngWrite, RowsFromASourceMakeTheSameFile) {
  PngEncoder encoder;
  const Image image = noise_image(37, 23, 5);
  const auto whole = encoder.encode(image);
  // Copied before the second encode, which reuses the encoder's buffers.
  const std::vector<std::uint8_t> expected(whole.begin(), whole.end());
  int asked = 0;
  // The callback returns one row of 37 × 4 bytes per call, and the count checks it is asked for
  // each row once, in order.
  const auto streamed = encoder.encode(37, 23, [&](int y) {
    EXPECT_EQ(y, asked++) << "rows are asked for top to bottom";
    return image.row(y);
  });
  EXPECT_EQ(std::vector<std::uint8_t>(streamed.begin(), streamed.end()), expected);
}

class AtomicSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder for every test: a save tidies each folder only the first time.
    static int next = 0;
    // The process id plus a counter gives each test its own folder name.
    folder_ = fs::temp_directory_path() /
              ("atomic_save_test." + std::to_string(::getpid()) + "." + std::to_string(next++));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  int files_in_folder() { return int(std::distance(fs::directory_iterator(folder_), fs::directory_iterator())); }
  // Returns the Failure a save throws; if the save succeeds, the test is marked failed and a
  // placeholder is returned, so the caller's checks can still run.
  Failure failed_save(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    try {
      save_file_atomically(path, bytes);
    } catch (const Failure& failure) {
      return failure;
    }
    ADD_FAILURE() << "save succeeded: " << path;
    return Failure(FailureKind::NotPng, "");
  }
  fs::path folder_;
};

TEST_F(AtomicSave, ReplacesTheTargetAndLeavesNothingElse) {
  const fs::path target = folder_ / "out.png";
  save_file_atomically(target, std::vector<std::uint8_t>{'o', 'l', 'd'});
  save_file_atomically(target, std::vector<std::uint8_t>{'n', 'e', 'w', '!'});
  EXPECT_EQ(contents(target), "new!");
  // Only the target remains: the temporary file from each save was renamed or removed.
  EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(AtomicSave, AFailedWriteKeepsThePreviousFile) {
  const fs::path target = folder_ / "out.png";
  save_file_atomically(target, std::vector<std::uint8_t>{'o', 'l', 'd'});
  // Limit the size of any file this process writes, so the new, larger one fails half-way.
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // With SIGXFSZ ignored, writing past the size limit fails with an error instead of killing the
  // process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  // Only the soft limit is lowered, to 4 KiB; the 100000-byte write passes it, while the earlier
  // 3-byte file did not.
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  const Failure failure = failed_save(target, std::vector<std::uint8_t>(100000, 7));
  // The limit and handler are restored before the checks, so a failed EXPECT cannot leave them in
  // place for later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(failure.kind(), FailureKind::WriteFailed);
  EXPECT_EQ(std::string(failure.what()), "保存失败：" + target.string() + "（文件太大）");
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(files_in_folder(), 1) << "the temporary file is removed";
}

// Each case fails whoever runs it, the superuser included.
TEST_F(AtomicSave, UnwritablePlacesHaveTheirOwnKinds) {
  write(folder_ / "plain file", "x");
  fs::create_directory(folder_ / "out.png.dir");
  // Each case pairs a target path with the failure kind expected and a description for the failure
  // message.
  const struct {
    fs::path target;
    FailureKind kind;
    const char* what;
  } cases[] = {
      {folder_ / "no such folder" / "out.png", FailureKind::TargetMissing, "a missing folder"},
      {folder_ / "plain file" / "out.png", FailureKind::TargetMissing, "a file where the folder must be"},
      {folder_ / "out.png.dir", FailureKind::WriteFailed, "a folder where the file must be"},
      {"/sys/out.png", FailureKind::ReadOnly, "a folder nobody may create files in"},
  };
  for (const auto& c : cases) EXPECT_EQ(failed_save(c.target, {1}).kind(), c.kind) << c.what;
  // The two entries are the plain file and the folder made above; no temporary file may remain.
  EXPECT_EQ(files_in_folder(), 2) << "nothing left behind";
}

TEST_F(AtomicSave, WritesThroughASymbolicLinkToItsTarget) {
  fs::create_directory(folder_ / "real");
  write(folder_ / "real" / "out.png", "old");
  // The link's target is relative, so it resolves against the link's own folder.
  fs::create_symlink("real/out.png", folder_ / "link.png");
  save_file_atomically(folder_ / "link.png", std::vector<std::uint8_t>{'n', 'e', 'w'});
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.png")) << "the link stays a link";
  EXPECT_EQ(contents(folder_ / "real" / "out.png"), "new");
  EXPECT_EQ(files_in_folder(), 2);
  // The new content replaced the real file in its own folder, with no temporary file left beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "real"), fs::directory_iterator()), 1);

  // A link to a file not written yet makes it.
  fs::create_symlink("real/new.png", folder_ / "dangling.png");
  // The link itself remains, and the file it points to is created.
  save_file_atomically(folder_ / "dangling.png", std::vector<std::uint8_t>{'a'});
  EXPECT_EQ(contents(folder_ / "real" / "new.png"), "a");
}

// A pipe stands for any file that is not a regular one (a device behind a link): it is left as
// it is, neither replaced by a file nor written into.
TEST_F(AtomicSave, RefusesAPipeItselfOrBehindALink) {
  const fs::path pipe = folder_ / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("pipe.png", folder_ / "link.png");
  for (const fs::path& target : {pipe, folder_ / "link.png"}) {
    const Failure failure = failed_save(target, {1});
    EXPECT_EQ(failure.kind(), FailureKind::WriteFailed);
    // The message names the pipe itself, even when the save was given the link.
    EXPECT_EQ(std::string(failure.what()), "保存失败：" + pipe.string() + "（不是普通文件）");
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(files_in_folder(), 2) << "nothing left behind";
}

TEST_F(AtomicSave, KeepsThePermissionBitsOfTheReplacedFile) {
  const fs::path target = folder_ / "out.png";
  write(target, "old");
  // Read-write for the owner and read for the group, a combination the default creation mask would
  // not produce by accident.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  save_file_atomically(target, std::vector<std::uint8_t>{'n'});
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(AtomicSave, RefusesAReadOnlyTargetNamingIt) {
  const fs::path target = folder_ / "out.png";
  write(target, "old");
  // Read-only for everyone; the save must refuse before writing anything.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Failure failure = failed_save(target, {1});
  EXPECT_EQ(failure.kind(), FailureKind::ReadOnly);
  EXPECT_EQ(std::string(failure.what()), "目标文件是只读的，不能覆盖：" + target.string());
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(AtomicSave, RemovesTemporaryFilesLeftByAProcessThatIsGone) {
  // The child exits at once and is reaped, so its pid belongs to a process that no longer runs.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The parent of the test process is still running, so its pid stands for a live owner.
  const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
  // Hidden names of the form ".<name>.tmp-<pid>-<counter>" whose pid is gone are the only ones a
  // save may remove.
  const std::vector<std::string> ours_left_behind = {".a.png.tmp-" + dead + "-0", ".b.png.tmp-" + dead + "-17"};
  const std::vector<std::string> kept = {
      ".a.png.tmp-" + alive + "-0",  // its process still runs
      ".a.png.tmp-" + dead,          // not our pattern
      "a.png.tmp-" + dead + "-0",    // not hidden
      ".a.png.tmp-" + dead + "-x",   // not a counter
      "other.png",
  };
  for (const auto& name : ours_left_behind) write(folder_ / name, "partial");
  for (const auto& name : kept) write(folder_ / name, "keep");
  // Saving any file into the folder triggers the cleanup; the target itself must still be written.
  save_file_atomically(folder_ / "c.png", std::vector<std::uint8_t>{'c'});
  for (const auto& name : ours_left_behind) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
  EXPECT_EQ(contents(folder_ / "c.png"), "c");
}

}  // namespace
}  // namespace imaging

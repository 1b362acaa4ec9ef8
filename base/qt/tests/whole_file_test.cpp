/*
 * Checks saveWholeFile against real files in a per-test folder. It covers creating a file,
 * replacing one with shorter content, saving through a symlink and writing into a FIFO. It also
 * checks the errno returned for paths that cannot be written, and that the old contents are left
 * intact.
 */
#include "base/whole_file.h"

#include "automation/testing/private_environment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses decodeName, the inverse of the encodeName that saveWholeFile applies, so the path's bytes
// survive the round trip.
QString qtPath(const fs::path& path) { return QFile::decodeName(path.c_str()); }

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = automation::testing::privateEnvironmentFolder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    fs::path folder;
};

TEST_F(WholeFileTest, AFileIsCreatedOrReplacedWholeAndALinkStaysALink)
{
    EXPECT_EQ(base::saveWholeFile(qtPath(folder / "new.json"), "{}\n"), 0);
    EXPECT_EQ(contentsOf(folder / "new.json"), "{}\n");

    std::ofstream(folder / "old.json") << "a much longer old text";
    EXPECT_EQ(base::saveWholeFile(qtPath(folder / "old.json"), "short"), 0);
    EXPECT_EQ(contentsOf(folder / "old.json"), "short");

    // Saving through the link must rewrite old.json and leave link.json a symlink.
    fs::create_symlink(folder / "old.json", folder / "link.json");
    EXPECT_EQ(base::saveWholeFile(qtPath(folder / "link.json"), "through the link"), 0);
    EXPECT_TRUE(fs::is_symlink(folder / "link.json"));
    EXPECT_EQ(contentsOf(folder / "old.json"), "through the link");
}

// What a redirection to a pipe gets, and the pipe is still a pipe: a rename over it would have
// put a regular file in its place.
TEST_F(WholeFileTest, APipeIsWrittenIntoNotReplaced)
{
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing waits for a reader, so the reader runs on its own thread and
    // reads until the save closes the pipe.
    std::thread reader([&] { received = contentsOf(pipe); });
    EXPECT_EQ(base::saveWholeFile(qtPath(pipe), "report"), 0);
    reader.join();
    EXPECT_EQ(received, "report");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(WholeFileTest, WhatCannotBeWrittenIsTheSystemsReasonAndStaysAsItWas)
{
    std::ofstream(folder / "plain") << "x";
    std::ofstream(folder / "read-only.json") << "kept";
    // No one has a write bit, which saveWholeFile refuses before any rename, so the result is
    // EACCES even when the tests run as root.
    fs::permissions(folder / "read-only.json", fs::perms::owner_read | fs::perms::group_read);
    const struct {
        const char* what;
        fs::path path;
        int error;
    } cases[] = {
        {"a missing folder", folder / "missing" / "r.json", ENOENT},
        {"a file where a folder must be", folder / "plain" / "r.json", ENOTDIR},
        {"a folder where the file must be", folder, EISDIR},
        {"a file nobody may write, whoever saves", folder / "read-only.json", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base::saveWholeFile(qtPath(c.path), "x"), c.error);
    }
    // Neither the file standing in the way nor the refused read-only file was changed.
    EXPECT_EQ(contentsOf(folder / "plain"), "x");
    EXPECT_EQ(contentsOf(folder / "read-only.json"), "kept");
}

}  // namespace

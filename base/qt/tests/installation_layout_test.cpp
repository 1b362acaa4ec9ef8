/*
 * Tests the layout decision on folders built inside a private scratch folder, one per test, with
 * XDG_STATE_HOME and XDG_CACHE_HOME pointed into it so that the expected user folders are known.
 * Most cases stub the writability answer with writable or readOnly. Two cases use the real probe
 * and block it with a folder at its file's name. The file also checks isInstalledPartsFolder and
 * userStateFolder directly.
 */
#include "base/installation_layout.h"
#include "base/state_folder.h"

#include "automation/testing/private_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

bool writable(const fs::path&) { return true; }
bool readOnly(const fs::path&) { return false; }

// Creates the file and any folders above it, with one byte of content; only its existence matters
// to the code under test.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Sets an environment variable for one test and puts the previous value back.
class ScopedVariable {
public:
    // The old value is copied into a string before setenv, because a later setenv or unsetenv may
    // invalidate the pointer that getenv returned. A null value unsets the variable.
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // If the variable was unset before, it is unset again, so the test leaves the environment as
    // it found it.
    ~ScopedVariable()
    {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as a pointer; every caller passes a string literal, which outlives the object.
    const char* name_;
    std::optional<std::string> previous_;
};

class Layout : public testing::Test {
protected:
    // Named after the running test, so each test works in a folder of its own; gtest builds the
    // fixture once the current test is known.
    fs::path scratch = automation::testing::privateEnvironmentFolder() / "layout" /
                       testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::path stateHome = scratch / "state";
    fs::path cacheHome = scratch / "cache";
    // Declared after stateHome and cacheHome, whose paths they read. Members are built in
    // declaration order and destroyed in reverse, so the variables are restored when the test
    // ends.
    ScopedVariable state{"XDG_STATE_HOME", stateHome.c_str()};
    ScopedVariable cache{"XDG_CACHE_HOME", cacheHome.c_str()};

    // A program folder as the build assembles it, or a portable copy of one.
    fs::path flatProgram()
    {
        const fs::path folder = scratch / "texmill";
        // Only the worker is placed here. The layout judges the parts folder that the install
        // rules put beside bin/, which does not exist in this setup, so the folder counts as not
        // installed.
        touch(folder / "texmill-worker");
        return folder;
    }
};

TEST_F(Layout, AWritableProgramFolderHoldsEverythingAsInTheBuildTree)
{
    const fs::path program = flatProgram();
    const base::InstallationLayout layout = base::installationLayout(program, writable);
    EXPECT_EQ(layout.partsFolder, program);
    EXPECT_EQ(layout.dataFolder, program);
    EXPECT_EQ(layout.stateFolder, program);
    EXPECT_EQ(layout.previewFolder, program / "preview");
    EXPECT_TRUE(layout.stateInProgramFolder);
}

TEST_F(Layout, AReadOnlyProgramFolderKeepsItsPartsAndSendsStateToTheUsersFolders)
{
    const fs::path program = flatProgram();
    // What the real probe meets in a folder it cannot write to, provoked in a way root cannot
    // pass: something already stands where the probe file would go.
    fs::create_directories(program / ".texmill-writable");
    // The real probe cannot create its file because a folder already has that name, so state goes
    // to the user's folders while parts and data stay in the program folder.
    const base::InstallationLayout layout = base::installationLayout(program, base::isWritableFolder);
    EXPECT_EQ(layout.partsFolder, program);
    EXPECT_EQ(layout.dataFolder, program);
    EXPECT_EQ(layout.stateFolder, stateHome / "texmill");
    EXPECT_EQ(layout.previewFolder, cacheHome / "texmill" / "preview");
    EXPECT_FALSE(layout.stateInProgramFolder);
}

TEST_F(Layout, AnInstalledProgramFindsItsPartsAndDataUnderThePrefixAndWritesNothingThere)
{
    const fs::path prefix = scratch / "prefix";
    const fs::path program = prefix / "bin";
    touch(program / "texmill");
    // Built from the same relative paths the code uses; the two asserts pin them to lib/texmill
    // and share/texmill under the prefix.
    const fs::path parts = (program / TEXMILL_PARTS_FROM_PROGRAM).lexically_normal();
    const fs::path data = (program / TEXMILL_DATA_FROM_PROGRAM).lexically_normal();
    touch(parts / "texmill-worker");
    ASSERT_EQ(parts, prefix / "lib" / "texmill");
    ASSERT_EQ(data, prefix / "share" / "texmill");

    // The prefix is writable here (the test may run as root, as a package's install does): the
    // program's state still never goes there.
    const base::InstallationLayout layout = base::installationLayout(program, writable);
    EXPECT_EQ(layout.partsFolder, parts);
    EXPECT_EQ(layout.dataFolder, data);
    EXPECT_EQ(layout.stateFolder, stateHome / "texmill");
    EXPECT_EQ(layout.previewFolder, cacheHome / "texmill" / "preview");
    EXPECT_FALSE(layout.stateInProgramFolder);
}

TEST_F(Layout, AFolderWithoutPartsIsTakenForTheProgramFolderAsBefore)
{
    // A folder with neither layout (a test's own program folder) keeps the old behaviour.
    const fs::path program = scratch / "bare";
    fs::create_directories(program);
    // There is no worker under any parts path, so the folder is not installed, and the read-only
    // answer alone moves state out.
    const base::InstallationLayout layout = base::installationLayout(program, readOnly);
    EXPECT_EQ(layout.partsFolder, program);
    EXPECT_EQ(layout.dataFolder, program);
    EXPECT_EQ(layout.stateFolder, stateHome / "texmill");
}

TEST_F(Layout, TheWritabilityProbeAnswersForWhatTheFolderReallyAllows)
{
    const fs::path folder = scratch / "free";
    fs::create_directories(folder);
    const fs::path blocked = scratch / "blocked";
    fs::create_directories(blocked / ".texmill-writable");
    touch(scratch / "a-file");

    const struct {
        fs::path folder;
        bool writable;
    } cases[] = {
        {folder, true},
        {blocked, false},
        {scratch / "a-file" / "below", false},  // a path through a regular file
        {scratch / "missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::isWritableFolder(c.folder), c.writable) << c.folder;
    // A successful probe must remove its file, and a failed one must leave the blocking folder in
    // place.
    EXPECT_TRUE(fs::is_empty(folder)) << "the probe file stays behind";
    EXPECT_TRUE(fs::is_directory(blocked / ".texmill-writable")) << "the probe removed what was in its way";
}

TEST_F(Layout, APartsFolderIsAnInstalledOneWhenItHoldsTheWorkerWithoutTheProgram)
{
    const struct {
        const char* folder;
        std::initializer_list<const char*> files;
        bool installed;
    } cases[] = {
        {"installed", {"texmill-worker", "texmill-regsvr"}, true},
        {"build-tree", {"texmill", "texmill-worker"}, false},
        {"no-parts", {"Glow.dll"}, false},
    };
    for (const auto& c : cases) {
        // Each case fills a folder named after it, so the cases share no files.
        for (const char* file : c.files)
            touch(scratch / c.folder / file);
        EXPECT_EQ(base::isInstalledPartsFolder(scratch / c.folder), c.installed) << c.folder;
    }
}

TEST_F(Layout, TheUsersStateFolderFollowsXdgStateHomeWhenItIsAbsolute)
{
    const fs::path home = scratch / "home";
    ScopedVariable homeVariable("HOME", home.c_str());
    EXPECT_EQ(base::userStateFolder(), stateHome / "texmill");
    {
        // A relative value is ignored and HOME is used instead; leaving the block puts stateHome
        // back.
        ScopedVariable relative("XDG_STATE_HOME", "relative/state");
        EXPECT_EQ(base::userStateFolder(), home / ".local" / "state" / "texmill");
    }
    ScopedVariable unset("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(base::userStateFolder(), home / ".local" / "state" / "texmill");
}

}  // namespace

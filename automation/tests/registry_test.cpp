/*
 * Exercises the registry module end to end: the .reg text format as written and as imported, the
 * Document's refusals, how the file is read, locked, replaced and reported when something fails,
 * when an earlier read is reused, where the user and machine files live, class registration and
 * lookup across both files, and the registry-editor program. RegistryTest gives each test a fresh
 * folder made with mkdtemp under the private environment folder, with `registry` naming a file in
 * it that does not exist yet, and TearDown deletes the whole folder. Tests build files with
 * writeFile and registryText, compare them byte for byte with fileText, and check errors through
 * raisedBy. Forked child processes act as concurrent writers, guard against hangs and run the
 * command-line program.
 */
#include "automation/error.h"
#include "automation/registry.h"

#include "automation/testing/private_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace automation::registry;

namespace {

// The first line of every file the program writes; registryText and the scripts below start with
// it.
const std::string versionFive = "Windows Registry Editor Version 5.00";

// Reads the whole file in binary mode, so CR LF pairs and a byte-order mark come back untouched; a
// file that cannot be opened yields an empty string.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode keeps each \n as a single byte; an existing file is truncated first.
void writeFile(const fs::path& file, std::string_view text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A registry text as the program writes it, from a body written with "\n".
std::string registryText(std::string_view body)
{
    // Adds the header and a blank line, then turns each LF into CR LF: the body "[K]\n" becomes
    // the header, CR LF, CR LF, "[K]", CR LF. A body that already holds CR LF would gain a second
    // CR.
    std::string text = versionFive + "\r\n\r\n";
    for (const char c : body) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

// Hands back the first automation::Error the action raises; any other exception passes through.
// When nothing is raised it records a non-fatal failure and returns an error numbered 0, so the
// caller can go on.
automation::Error raisedBy(const std::function<void()>& action)
{
    try {
        action();
    } catch (const automation::Error& error) {
        return error;
    }
    ADD_FAILURE() << "no automation::Error was raised";
    return automation::Error(0, "", "");
}

class RegistryTest : public testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern afterwards holds the
    // created folder's name; the registry file itself is not created here.
    void SetUp() override
    {
        std::string pattern = (automation::testing::privateEnvironmentFolder() / "registry_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        registry = folder / "registry.reg";
    }
    // Removes the folder with everything tests left in it, lock and temporary files included.
    void TearDown() override { fs::remove_all(folder); }

    // Writes a script beside the registry and returns its path; the default name matters to tests
    // that list the folder.
    fs::path writeScript(std::string_view text, std::string_view name = "script.reg")
    {
        const fs::path script = folder / name;
        writeFile(script, text);
        return script;
    }

    // Sorted so comparisons do not depend on directory order; only the folder's top level is
    // listed.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    fs::path registry;
};

// ---------------------------------------------------------------------------------------------
// The text format

TEST_F(RegistryTest, WrittenRegistryReadsBackToTheSameText)
{
    // Sixty bytes alternating 0f and ab make a 179-character list, far longer than one line, so
    // the writer has to wrap it.
    std::string longBytes;
    for (int i = 0; i < 60; ++i) longBytes += (i ? "," : "") + std::string(i % 2 ? "ab" : "0f");

    Document written;
    const std::string key = "HKEY_CURRENT_USER\\Software\\Texmill";
    // An empty value name is the key's default value.
    written.setString(key, "", "默认值");
    // Backslashes and quotes in data must be escaped on write and undone on read.
    written.setString(key, "Folder", "C:\\Program Files\\\"Adobe\"");
    written.setString(key, "name with \\ and \"", "");
    // The largest value a dword holds, kept as decimal text.
    written.setValue(key, Value{"Count", Value::Type::Dword, "4294967295"});
    written.setValue(key, Value{"Blob", Value::Type::Hex, longBytes});
    // The trailing 2 is the hexType, which the script format spells hex(2).
    written.setValue(key, Value{"Expand", Value::Type::Hex, "25,00", 2});
    // A key with no values must still survive the round trip.
    written.createKey(key + "\\Empty");
    // The callback replaces the whole document, so the file holds exactly `written`.
    update([&](Document& document) { document = written; }, registry);

    const std::string text = fileText(registry);
    // The file is exactly what serialize produces, and reading it back serializes to the same
    // bytes.
    EXPECT_EQ(text, written.serialize());
    EXPECT_EQ(read(registry).serialize(), text);

    const Document back = read(registry);
    EXPECT_EQ(back.stringValue(key), "默认值");
    EXPECT_EQ(back.stringValue(key, "Folder"), "C:\\Program Files\\\"Adobe\"");
    EXPECT_EQ(back.stringValue(key, "name with \\ and \""), "");
    EXPECT_EQ(back.findValue(key, "Count")->data, "4294967295");
    EXPECT_EQ(back.findValue(key, "Blob")->data, longBytes);
    EXPECT_EQ(back.findValue(key, "Expand")->hexType, 2u);
    EXPECT_NE(back.find(key + "\\Empty"), nullptr);

    EXPECT_TRUE(text.starts_with(versionFive + "\r\n\r\n["));
    std::istringstream lines(text);
    // getline splits at LF only, so each line must still end in CR; 81 allows 80 characters plus
    // that CR.
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.ends_with('\r')) << "line without CR LF: " << line;
        EXPECT_LE(line.size(), 81u) << "hex data not wrapped: " << line;
    }
}

// One way of writing a script by hand: its first line, its line ending, and whether it starts with
// a UTF-8 byte-order mark.
struct ScriptStyle {
    const char* name;
    std::string header;
    std::string lineEnd;
    bool byteOrderMark;
};

class HandWrittenScript : public RegistryTest, public testing::WithParamInterface<ScriptStyle> {};

TEST_P(HandWrittenScript, ImportsEveryKindOfLine)
{
    const ScriptStyle& style = GetParam();
    // Covers a comment, the default value, escaped backslashes and quotes, a dword in hex, hex
    // data continued on an indented line, hex(2), spaces around the equals sign, the HKCU short
    // root, a value set then deleted with =-, and a key deletion.
    const std::vector<std::string> lines = {
        style.header,
        "",
        "; 注释行",
        "[HKEY_CURRENT_USER\\Software\\Texmill]",
        "@=\"默认\"",
        "\"Path\"=\"C:\\\\Tools\\\\\\\"q\\\"\"",
        "\"Count\"=dword:0000001A",
        "\"Blob\"=hex:01,02,FF,\\",
        "  0a,0b",
        "\"Expand\"=hex(2):25,00,00,00",
        "  ; an indented comment",
        "\"Spaced\" = \"v\"",
        "[HKCU\\Software\\Texmill\\Sub]",
        "\"x\"=\"1\"",
        "\"x\"=-",
        "\"y\"=\"2\"",
        "",
        "[-HKEY_CURRENT_USER\\Software\\Gone]",
    };
    // The three bytes of the UTF-8 byte-order mark.
    std::string text = style.byteOrderMark ? "\xef\xbb\xbf" : "";
    for (const std::string& line : lines) text += line + style.lineEnd;
    // The registry already holds a key below Gone, so the script's [-...Gone] line must take the
    // keys beneath it too.
    writeFile(registry, registryText("[HKEY_CURRENT_USER\\Software\\Gone\\Deep]\n\"z\"=\"1\"\n\n"));

    importScript(writeScript(text), registry);

    const Document result = read(registry);
    const std::string key = "HKEY_CURRENT_USER\\Software\\Texmill";
    EXPECT_EQ(result.stringValue(key), "默认");
    EXPECT_EQ(result.stringValue(key, "Path"), "C:\\Tools\\\"q\"");
    // dword:0000001A is hexadecimal in the script and stored as decimal text: 0x1A is 26.
    EXPECT_EQ(result.findValue(key, "Count")->data, "26");
    // Bytes from both physical lines join into one list, written in lower case.
    EXPECT_EQ(result.findValue(key, "Blob")->data, "01,02,ff,0a,0b");
    EXPECT_EQ(result.findValue(key, "Expand")->hexType, 2u);
    EXPECT_EQ(result.findValue(key, "Expand")->data, "25,00,00,00");
    EXPECT_EQ(result.stringValue(key, "Spaced"), "v");
    // Setting x and then deleting it with "x"=- leaves no value x.
    EXPECT_EQ(result.findValue(key + "\\Sub", "x"), nullptr);
    EXPECT_EQ(result.stringValue(key + "\\Sub", "y"), "2");
    EXPECT_EQ(result.find("HKEY_CURRENT_USER\\Software\\Gone\\Deep"), nullptr);
}

// Crosses both accepted headers with both line endings, with and without a byte-order mark; the
// last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(Styles, HandWrittenScript,
                         testing::Values(ScriptStyle{"Version5Crlf", versionFive, "\r\n", false},
                                         ScriptStyle{"Version5LfWithBom", versionFive, "\n", true},
                                         ScriptStyle{"Regedit4Lf", "REGEDIT4", "\n", false},
                                         ScriptStyle{"Regedit4CrlfWithBom", "REGEDIT4", "\r\n", true}),
                         [](const auto& style) { return std::string(style.param.name); });

// A registry body before, a script body, and the exact registry body expected after; each goes
// through registryText.
struct MergeCase {
    const char* name;
    const char* before;  // registry body
    const char* script;  // script body
    const char* after;   // registry body expected
};

class ScriptMerge : public RegistryTest, public testing::WithParamInterface<MergeCase> {};

// Whole file texts are compared, so the canonical root spelling, key order and the blank line
// after each key are checked too.
TEST_P(ScriptMerge, GivesWhatTheLinesGiveInOrder)
{
    const MergeCase& c = GetParam();
    writeFile(registry, registryText(c.before));
    importScript(writeScript(registryText(c.script)), registry);
    EXPECT_EQ(fileText(registry), registryText(c.after));
}

// Lines apply in order: a key deleted then created starts empty, and one created then deleted is
// gone. Deleting hkcu\a takes A and A\B but not AB, with case ignored. @=- deletes the default
// value. The spelling already in the file wins over a later one. HKEY_CLASSES_ROOT lands under
// HKEY_CURRENT_USER\Software\Classes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptMerge,
    testing::Values(
        MergeCase{"DeleteThenRecreate", "[HKCU\\A]\n\"old\"=\"1\"\n", "[-HKCU\\A]\n[HKCU\\A]\n\"new\"=\"2\"\n",
                  "[HKEY_CURRENT_USER\\A]\n\"new\"=\"2\"\n\n"},
        MergeCase{"CreateThenDelete", "", "[HKCU\\A]\n\"x\"=\"1\"\n[-HKCU\\A]\n", ""},
        MergeCase{"KeyDeletionTakesSubKeysNotLookAlikes",
                  "[HKCU\\A]\n[HKCU\\A\\B]\n\"v\"=\"1\"\n[HKCU\\AB]\n\"w\"=\"2\"\n", "[-hkcu\\a]\n",
                  "[HKEY_CURRENT_USER\\AB]\n\"w\"=\"2\"\n\n"},
        MergeCase{"ValueDeletions", "[HKCU\\A]\n@=\"d\"\n\"x\"=\"1\"\n\"y\"=\"2\"\n", "[HKCU\\A]\n@=-\n\"X\"=-\n",
                  "[HKEY_CURRENT_USER\\A]\n\"y\"=\"2\"\n\n"},
        MergeCase{"ValueDeletedThenSetAgain", "[HKCU\\A]\n\"x\"=\"1\"\n", "[HKCU\\A]\n\"x\"=-\n\"x\"=\"3\"\n",
                  "[HKEY_CURRENT_USER\\A]\n\"x\"=\"3\"\n\n"},
        MergeCase{"FirstSpellingIsKept", "[HKCU\\Software\\MyApp]\n\"Name\"=\"old\"\n",
                  "[HKCU\\SOFTWARE\\MYAPP]\n\"NAME\"=\"new\"\n[HKCU\\SOFTWARE\\MYAPP\\Sub]\n",
                  "[HKEY_CURRENT_USER\\Software\\MyApp]\n\"Name\"=\"new\"\n\n[HKEY_CURRENT_USER\\Software\\MyApp\\Sub]\n\n"},
        MergeCase{"ClassesRootIsTheUsersClasses", "", "[HKEY_CLASSES_ROOT\\Foo.Bar]\n@=\"x\"\n",
                  "[HKEY_CURRENT_USER\\Software\\Classes\\Foo.Bar]\n@=\"x\"\n\n"}),
    [](const auto& style) { return std::string(style.param.name); });

// A script that must be refused, and the one-based line the error has to name.
struct MalformedCase {
    const char* name;
    std::string text;
    int line;
};

class MalformedScript : public RegistryTest, public testing::WithParamInterface<MalformedCase> {};

// The description must carry the script's path and the line as 第 N 行, and the registry text must
// be exactly as before.
TEST_P(MalformedScript, IsRefusedNamingFileAndLineAndChangesNothing)
{
    const std::string before = registryText("[HKEY_CURRENT_USER\\Keep]\n\"k\"=\"1\"\n\n");
    writeFile(registry, before);
    const fs::path script = writeScript(GetParam().text);

    const automation::Error error = raisedBy([&] { importScript(script, registry); });

    EXPECT_EQ(error.number(), automation::InvalidFileFormat);
    EXPECT_NE(error.description().find(script.string()), std::string::npos) << error.description();
    EXPECT_NE(error.description().find("第 " + std::to_string(GetParam().line) + " 行"), std::string::npos)
        << error.description();
    EXPECT_EQ(fileText(registry), before);
}

const std::string header = versionFive + "\n\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedScript,
    testing::Values(MalformedCase{"Empty", "", 1},
                    MalformedCase{"NoHeader", "[HKCU\\A]\n\"x\"=\"1\"\n", 1},
                    MalformedCase{"WrongHeader", "Windows Registry Editor Version 6.00\n", 1},
                    MalformedCase{"Utf16", std::string("\xff\xfeW\0i\0", 6), 1},
                    MalformedCase{"UnclosedKey", header + "[HKCU\\A\n", 3},
                    MalformedCase{"UnknownRoot", header + "[HKEY_NOWHERE\\A]\n", 3},
                    MalformedCase{"EmptyKeyName", header + "[HKCU\\A\\\\B]\n", 3},
                    MalformedCase{"DeletesRootKey", header + "[-HKEY_CLASSES_ROOT]\n", 3},
                    MalformedCase{"ValueBeforeKey", header + "\"x\"=\"1\"\n", 3},
                    MalformedCase{"ValueUnderDeletedKey", header + "[-HKCU\\A]\n\"x\"=\"1\"\n", 4},
                    MalformedCase{"UnescapedBackslash", header + "[HKCU\\A]\n\"p\"=\"C:\\Tools\"\n", 4},
                    MalformedCase{"UnterminatedString", header + "[HKCU\\A]\n\"p\"=\"abc\n\"q\"=\"d\"\n", 4},
                    MalformedCase{"TextAfterString", header + "[HKCU\\A]\n\"p\"=\"a\"b\n", 4},
                    MalformedCase{"MissingEquals", header + "[HKCU\\A]\n\"p\" \"a\"\n", 4},
                    MalformedCase{"DwordTooLong", header + "[HKCU\\A]\n\"n\"=dword:123456789\n", 4},
                    MalformedCase{"DwordNotHex", header + "[HKCU\\A]\n\"n\"=dword:12g4\n", 4},
                    MalformedCase{"BadHexByte", header + "[HKCU\\A]\n\"b\"=hex:01,zz\n", 4},
                    MalformedCase{"ContinuationAtEnd", header + "[HKCU\\A]\n\"b\"=hex:01,\\\n", 5},
                    MalformedCase{"BadByteOnContinuation", header + "[HKCU\\A]\n\"b\"=hex:01,\\\n  02,0x\n", 5},
                    MalformedCase{"UnknownType", header + "[HKCU\\A]\n\"b\"=qword:1\n", 4},
                    MalformedCase{"Garbage", header + "[HKCU\\A]\n\"x\"=\"1\"\nnonsense\n", 5}),
    [](const auto& style) { return std::string(style.param.name); });

// Each call below must raise InvalidArgument and change nothing: a line break in data or in a
// name, a dword above 4294967295 or below zero, a three-digit byte, a path with no root, a path
// ending in a backslash, and deleting a root key.
TEST(RegistryDocument, RefusesWhatTheFormatCannotHold)
{
    Document document;
    document.setString("HKCU\\A", "x", "1");
    const std::string before = document.serialize();

    const std::vector<std::function<void()>> refused = {
        [&] { document.setString("HKCU\\A", "x", "two\nlines"); },
        [&] { document.setString("HKCU\\A", "line\rbreak", "1"); },
        [&] { document.setValue("HKCU\\A", Value{"n", Value::Type::Dword, "4294967296"}); },
        [&] { document.setValue("HKCU\\A", Value{"n", Value::Type::Dword, "-1"}); },
        [&] { document.setValue("HKCU\\A", Value{"b", Value::Type::Hex, "1,2,300"}); },
        [&] { document.setString("Software\\A", "x", "1"); },
        [&] { document.createKey("HKCU\\A\\"); },
        [&] { document.deleteKey("HKCU"); },
    };
    // The index in the message tells which refusal failed.
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(raisedBy(refused[i]).number(), automation::InvalidArgument) << "case " << i;
    // Refused calls leave the document's text as it was.
    EXPECT_EQ(document.serialize(), before);
}

// ---------------------------------------------------------------------------------------------
// The file

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistryAndUpdateCreatesItsFolders)
{
    // Neither a/ nor a/b/ exists yet.
    const fs::path nested = folder / "a" / "b" / "registry.reg";
    // A missing file reads as a registry with no keys, and a lookup in it finds nothing.
    EXPECT_TRUE(read(nested).keys().empty());
    EXPECT_EQ(findClass("Nothing.Here", nested), std::nullopt);

    // update creates the missing folders along with the file.
    update([](Document& document) { document.setString("HKCU\\A", "x", "1"); }, nested);
    EXPECT_EQ(read(nested).stringValue("HKCU\\A", "x"), "1");
}

TEST_F(RegistryTest, CorruptedRegistryIsReportedAndNeverOverwritten)
{
    const std::string corrupted = registryText("[HKEY_CURRENT_USER\\A]\n\"x\"=\"broken\n\"y\"=\"2\"\n");
    writeFile(registry, corrupted);
    const fs::path script = writeScript(registryText("[HKCU\\B]\n\"z\"=\"1\"\n"));

    // Every entry point, lookups included, must stop at the same parse error.
    const std::vector<std::function<void()>> attempts = {
        [&] { read(registry); },
        [&] { update([](Document& document) { document.setString("HKCU\\B", "z", "1"); }, registry); },
        [&] { importScript(script, registry); },
        [&] { registerClass({"A.B", "{00000000-0000-0000-0000-000000000001}", "/lib/a.so"}, registry); },
        [&] { unregisterClass("A.B", registry); },
        [&] { findClass("A.B", registry); },
    };
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const automation::Error error = raisedBy(attempts[i]);
        EXPECT_EQ(error.number(), automation::InvalidFileFormat) << "attempt " << i;
        EXPECT_NE(error.description().find(registry.string()), std::string::npos) << error.description();
        EXPECT_NE(error.description().find("第 4 行"), std::string::npos) << error.description();
    }
    // Nothing is rewritten and no temporary file is left; apart from the script the test wrote,
    // the lock file is the only new entry.
    EXPECT_EQ(fileText(registry), corrupted);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"registry.reg", "registry.reg.lock", "script.reg"}));
}

TEST_F(RegistryTest, FailedChangeWritesNothing)
{
    // Establishes a known file to compare against.
    update([](Document& document) { document.setString("HKCU\\A", "x", "1"); }, registry);
    const std::string before = fileText(registry);

    // An exception from the callback reaches the caller with its own type, and the half-made
    // change is dropped.
    EXPECT_THROW(update(
                     [](Document& document) {
                         document.setString("HKCU\\A", "x", "2");
                         throw std::runtime_error("change failed half-way");
                     },
                     registry),
                 std::runtime_error);
    // A refusal inside the document surfaces as InvalidArgument from update.
    EXPECT_EQ(raisedBy([&] {
                  update([](Document& document) { document.setString("HKCU\\A", "x", "a\nb"); }, registry);
              }).number(),
              automation::InvalidArgument);
    // Neither failure touched the file.
    EXPECT_EQ(fileText(registry), before);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    // Four processes each add fifty distinct values under one key, so a lost update would show as
    // fewer than 200 values.
    constexpr int writers = 4;
    constexpr int updatesEach = 50;
    const std::string key = "HKCU\\Software\\Texmill\\Race";

    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        // fork, not threads, so each writer is a separate process competing for the file.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child runs its updates and leaves with _exit, skipping the exit handlers copied from
        // the parent; any exception gives exit status 1.
        if (pid == 0) {
            try {
                for (int i = 0; i < updatesEach; ++i) {
                    const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                    update([&](Document& document) { document.setString(key, name, name); }, registry);
                }
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }

    // A reader running beside the writers must only ever see whole files.
    int unreadable = 0;
    std::vector<int> statuses(children.size());
    std::vector<bool> ended(children.size());
    // The parent reads in a tight loop and polls each child with WNOHANG, reaping each one once;
    // the loop ends when every child has ended.
    for (std::size_t running = children.size(); running > 0;) {
        try {
            // Any automation::Error here means a reader met a partly written or otherwise
            // unreadable file.
            read(registry);
        } catch (const automation::Error&) {
            ++unreadable;
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (!ended[i] && ::waitpid(children[i], &statuses[i], WNOHANG) > 0) {
                ended[i] = true;
                --running;
            }
        }
    }
    EXPECT_EQ(unreadable, 0);
    // Every child must have exited normally with status 0.
    for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Document result = read(registry);
    ASSERT_NE(result.find(key), nullptr);
    // All 4 × 50 = 200 names must be present, each with its own text.
    EXPECT_EQ(result.find(key)->values.size(), std::size_t{writers * updatesEach});
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < updatesEach; ++i) {
            const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            EXPECT_EQ(result.stringValue(key, name), name);
        }
    }
}

TEST_F(RegistryTest, RegistryReachedThroughALinkKeepsTheLink)
{
    // The link points at a file in real/ that does not exist yet.
    fs::create_directory(folder / "real");
    fs::create_symlink(folder / "real" / "registry.reg", registry);

    // update must write through the link rather than replace it.
    update([](Document& document) { document.setString("HKCU\\A", "x", "1"); }, registry);

    // The registry path is still a link, and the data landed in its target.
    EXPECT_TRUE(fs::is_symlink(registry));
    EXPECT_EQ(read(folder / "real" / "registry.reg").stringValue("HKCU\\A", "x"), "1");
}

// How to make writing fail, the error number expected, and the text the description must end with.
struct UnwritableCase {
    const char* name;
    std::function<fs::path(const fs::path& folder)> prepare;  // returns the registry path
    std::int32_t number;
    const char* reason;  // the operating system's reason, in the user's words
};

class UnwritableRegistry : public RegistryTest, public testing::WithParamInterface<UnwritableCase> {};

// Provoked in ways that bind root too: no permission bit is involved.
TEST_P(UnwritableRegistry, IsReportedWithTheFileAndChangesNothing)
{
    // Builds the failing setup and returns the path to update.
    const fs::path target = GetParam().prepare(folder);
    const auto before = folderEntries();

    const automation::Error error =
        raisedBy([&] { update([](Document& document) { document.setString("HKCU\\A", "x", "2"); }, target); });

    EXPECT_EQ(error.number(), GetParam().number) << error.description();
    EXPECT_NE(error.description().find(target.string()), std::string::npos) << error.description();
    // The description names the path and ends with the operating system's reason.
    EXPECT_TRUE(error.description().ends_with(GetParam().reason)) << error.description();
    // No lock or temporary file may remain beyond what the setup made.
    EXPECT_EQ(folderEntries(), before);
    // Where the registry is a regular file, its old value x = 1 must survive.
    if (fs::is_regular_file(target)) {
        EXPECT_EQ(read(target).stringValue("HKCU\\A", "x"), "1");
    }
}

fs::path writtenRegistry(const fs::path& folder)
{
    const fs::path registry = folder / "registry.reg";
    writeFile(registry, registryText("[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\n"));
    return registry;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableRegistry,
    testing::Values(
        UnwritableCase{"FileWhereItsFolderMustBe",
                       [](const fs::path& folder) {
                           // A regular file stands where the registry's folder would be.
                           writeFile(folder / "plain", "x");
                           // The registry path runs through that file, so the update fails with
                           // PathNotFound.
                           return folder / "plain" / "registry.reg";
                       },
                       automation::PathNotFound, "路径中有一部分不是文件夹"},
        UnwritableCase{"PathThroughAFile",
                       [](const fs::path& folder) {
                           writeFile(folder / "plain", "x");
                           // The same failure when the file sits two levels above the registry.
                           return folder / "plain" / "texmill" / "registry.reg";
                       },
                       automation::PathNotFound, "路径中有一部分不是文件夹"},
        UnwritableCase{"LockCannotBeMade",
                       [](const fs::path& folder) {
                           // A folder takes the lock file's name, so the lock cannot be opened as
                           // a file.
                           fs::create_directory(folder / "registry.reg.lock");
                           return writtenRegistry(folder);
                       },
                       automation::PathFileAccessError, "这是一个文件夹"},
        UnwritableCase{"NewTextCannotBeWritten",
                       [](const fs::path& folder) {
                           // A non-empty folder takes the name registry.reg.tmp; the expected
                           // reason is the file-exists one.
                           fs::create_directories(folder / "registry.reg.tmp" / "inside");
                           // An existing lock file is already in the folder before the update and
                           // is counted in the listing taken beforehand.
                           writeFile(folder / "registry.reg.lock", "");
                           return writtenRegistry(folder);
                       },
                       automation::PathFileAccessError, "文件已存在"},
        UnwritableCase{"DeviceInsteadOfAFile", [](const fs::path&) { return fs::path("/dev/full"); },
                       automation::PathFileAccessError, "它不是普通文件，而是设备"}),
    [](const auto& style) { return std::string(style.param.name); });

// A device path must be refused without a lock file being made beside it in /dev.
TEST_F(RegistryTest, DeviceAsRegistryGetsNoLockFileBesideIt)
{
    EXPECT_THROW(update([](Document&) {}, "/dev/full"), automation::Error);
    EXPECT_FALSE(fs::exists("/dev/full.lock"));
}

// Runs `attempt` in a child process first, so that a hang fails the test instead of holding it.
bool endsWithinSeconds(const std::function<void()>& attempt)
{
    // The child arms a five-second alarm; SIGALRM's default action ends a hung child by signal, so
    // WIFEXITED is false. Exceptions are swallowed since only a hang matters, and true comes back
    // only for a normal exit.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        try {
            attempt();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status);
}

TEST_F(RegistryTest, NamedPipeOrDeviceIsRefusedNamingIt)
{
    // Both the registry and the script are named pipes; opening one for reading would wait for a
    // writer, so each operation must recognise the kind rather than block.
    ASSERT_EQ(::mkfifo(registry.c_str(), 0600), 0);
    const fs::path script = folder / "script.reg";
    ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
    const fs::path registered = folder / "other.reg";

    struct Attempt {
        const char* name;
        std::function<void()> run;
        fs::path named;
        const char* kind;
    };
    // Each attempt must end, raise PathFileAccessError, and name both the path and its kind: named
    // pipe, device or folder.
    const std::vector<Attempt> attempts = {
        {"read", [&] { read(registry); }, registry, "命名管道"},
        {"findClass", [&] { findClass("A.B", registry); }, registry, "命名管道"},
        {"update", [&] { update([](Document&) {}, registry); }, registry, "命名管道"},
        {"importScript", [&] { importScript(script, registered); }, script, "命名管道"},
        {"device", [&] { read("/dev/zero"); }, "/dev/zero", "设备"},
        {"folder", [&] { read(folder); }, folder, "文件夹"},
    };
    for (const Attempt& attempt : attempts) {
        // The hang check runs first in a child, so the in-process run below cannot block the test.
        ASSERT_TRUE(endsWithinSeconds(attempt.run)) << attempt.name << " hangs";
        const automation::Error error = raisedBy(attempt.run);
        EXPECT_EQ(error.number(), automation::PathFileAccessError) << attempt.name;
        EXPECT_NE(error.description().find(attempt.named.string()), std::string::npos) << error.description();
        EXPECT_NE(error.description().find(attempt.kind), std::string::npos) << error.description();
    }
    // The pipe is not replaced by a regular file, and importing a pipe never creates the target
    // registry.
    EXPECT_EQ(fs::status(registry).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(registered));
}

// ---------------------------------------------------------------------------------------------
// Reading the file again only when it changed

void setModificationTime(const fs::path& file, const timespec& time)
{
    // UTIME_OMIT leaves the access time alone; only the modification time is set, to nanosecond
    // precision.
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

timespec modificationTime(const fs::path& file)
{
    // A failed stat is not checked and leaves the zeroed time.
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mtim;
}

ClassRegistration classAt(std::string library)
{
    // The same ProgId and class identifier each time, with only the library differing, so each
    // registration replaces the last.
    return {"Cached.Class", "{00000000-0000-0000-0000-0000000000c1}", std::move(library)};
}

TEST_F(RegistryTest, UnchangedFileIsNotReadAgain)
{
    // The first lookup reads the file and keeps what it read.
    registerClass(classAt("/lib/aaaa.so"), registry);
    ASSERT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/aaaa.so");

    // Rewritten in place to the same size with the old time: nothing tells the file changed,
    // so a reader that does not read it again still sees the old library.
    const timespec written = modificationTime(registry);
    std::string text = fileText(registry);
    // /lib/aaaa.so and /lib/bbbb.so are both 12 characters, so the file keeps its size.
    text.replace(text.find("/lib/aaaa.so"), 12, "/lib/bbbb.so");
    { std::fstream inPlace(registry, std::ios::in | std::ios::out | std::ios::binary); inPlace << text; }
    // Restoring the old time removes the last sign of the edit.
    setModificationTime(registry, written);
    // Twenty lookups in a row all answer from what was read before.
    for (int creation = 0; creation < 20; ++creation)
        EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/aaaa.so");

    // A newer time is a change.
    setModificationTime(registry, {written.tv_sec, written.tv_nsec == 0 ? 1 : written.tv_nsec - 1});
    // With the modification time moved by one nanosecond, the lookup reads the file again.
    EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/bbbb.so");
}

// Under a hold, lookups take the file as first read: another process's registration is seen
// once the hold ends, one made by this process at once.
TEST_F(RegistryTest, AHeldLookupSeesOutsideEditsOnlyAfterTheHold)
{
    // LookupHold scopes a period in which lookups keep using the file as they first read it.
    registerClass(classAt("/lib/first.so"), registry);
    // Writes the edited text to new.reg and renames it over the registry, replacing the file
    // whole.
    const auto replaceFromOutside = [&](const char* from, const char* to) {
        std::string text = fileText(registry);
        text.replace(text.find(from), std::string_view(from).size(), to);
        writeFile(folder / "new.reg", text);
        fs::rename(folder / "new.reg", registry);
    };
    {
        const LookupHold hold;
        ASSERT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/first.so");
        replaceFromOutside("/lib/first.so", "/lib/other.so");
        // The rename is not seen while the hold lasts.
        EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/first.so");
        {
            // Ending an inner hold does not end the outer one.
            const LookupHold inner;  // holds nest: the outer one still holds when this ends
        }
        EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/first.so");
        // A registration by this process is seen at once, even under the hold.
        registerClass(classAt("/lib/mine.so"), registry);
        EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/mine.so");
        replaceFromOutside("/lib/mine.so", "/lib/later.so");
        // A later outside edit is again hidden until the hold ends.
        EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/mine.so");
    }
    // With the hold gone, the lookup reads the file and finds the outside edit.
    EXPECT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/later.so");
}

TEST_F(RegistryTest, EditsFromOutsideAreSeen)
{
    registerClass(classAt("/lib/first.so"), registry);
    ASSERT_EQ(findClass("Cached.Class", registry)->libraryPath, "/lib/first.so");
    // Each outside edit puts this time back, so the modification time alone cannot reveal it.
    const timespec written = modificationTime(registry);

    // An edit, and the library the next lookup must report; null means the class must be gone.
    struct Edit {
        const char* name;
        std::function<void()> apply;
        const char* library;
    };
    const std::vector<Edit> edits = {
        {"ReplacedByRename",  // what another process's update does
         [&] {
             std::string text = fileText(registry);
             // /lib/first.so and /lib/third.so are 13 characters each, so this file has the same
             // size as before.
             text.replace(text.find("/lib/first.so"), 13, "/lib/third.so");
             writeFile(folder / "new.reg", text);
             fs::rename(folder / "new.reg", registry);
             setModificationTime(registry, written);
         },
         "/lib/third.so"},
        {"RewrittenInPlaceLonger",
         [&] {
             std::string text = fileText(registry);
             // /lib/fourth.so is 14 characters, one more, so the rewritten file grows by a byte.
             text.replace(text.find("/lib/third.so"), 13, "/lib/fourth.so");
             writeFile(registry, text);
             setModificationTime(registry, written);
         },
         "/lib/fourth.so"},
        {"WrittenByThisProcess", [&] { registerClass(classAt("/lib/fifth.so"), registry); }, "/lib/fifth.so"},
        {"Removed", [&] { fs::remove(registry); }, nullptr},
    };
    // Edits run in order, each starting from the text the previous one left; the last removes the
    // file, so the class must no longer be found.
    for (const Edit& edit : edits) {
        edit.apply();
        const auto found = findClass("Cached.Class", registry);
        if (edit.library) {
            ASSERT_TRUE(found) << edit.name;
            EXPECT_EQ(found->libraryPath, edit.library) << edit.name;
        } else {
            EXPECT_FALSE(found) << edit.name;
        }
    }
}

TEST(RegistryLocation, FollowsTheEnvironment)
{
    struct Case {
        std::optional<std::string> registry, xdgConfigHome, home;
        fs::path expected;
    };
    // TEXMILL_REGISTRY wins when set and non-empty, and an empty one counts as unset.
    // XDG_CONFIG_HOME is used only when absolute, otherwise HOME/.config; both end in
    // texmill/registry.reg.
    const std::vector<Case> cases = {
        {"/tmp/own.reg", "/cfg", "/home/u", "/tmp/own.reg"},
        {"", "/cfg", "/home/u", "/cfg/texmill/registry.reg"},
        {std::nullopt, "/cfg", "/home/u", "/cfg/texmill/registry.reg"},
        {std::nullopt, "relative", "/home/u", "/home/u/.config/texmill/registry.reg"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/texmill/registry.reg"},
    };
    // An empty optional unsets the variable, so the cases with std::nullopt test absence, not an
    // empty value.
    const auto set = [](const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    };
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // The three variables are saved first and put back after the loop, so later tests see the
    // environment unchanged.
    const auto registry = saved("TEXMILL_REGISTRY"), xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
    for (const Case& c : cases) {
        set("TEXMILL_REGISTRY", c.registry);
        set("XDG_CONFIG_HOME", c.xdgConfigHome);
        set("HOME", c.home);
        EXPECT_EQ(defaultPath(), c.expected);
    }
    set("TEXMILL_REGISTRY", registry);
    set("XDG_CONFIG_HOME", xdg);
    set("HOME", home);
}

// ---------------------------------------------------------------------------------------------
// Scripts and classes

TEST_F(RegistryTest, MissingScriptIsReportedAndChangesNothing)
{
    // A script that does not exist raises FileNotFound, naming it.
    const automation::Error error = raisedBy([&] { importScript(folder / "absent.reg", registry); });
    EXPECT_EQ(error.number(), automation::FileNotFound);
    EXPECT_NE(error.description().find("absent.reg"), std::string::npos);
    // A failed import does not create the registry.
    EXPECT_FALSE(fs::exists(registry));
}

const std::string glowClassId = "{6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
const std::string glowTypeLib = "{6F1C2A11-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";

// Fills the ProgId, class identifier, library, control flag, a type library identifier, its
// version, and the name stored under that version.
ClassRegistration glowRegistration()
{
    return {"GlowPlugin.Glow", glowClassId, "/opt/texmill/plug-ins/Glow/Glow.dll", false, glowTypeLib, "11.0",
            "GlowPlugin"};
}

// ProgId lookups ignore case, the class's keys land under classesRoot, and unregistering removes
// every key of the class and its type library while the other class stays.
TEST_F(RegistryTest, RegisteredClassIsFoundAndUnregisteredCleanly)
{
    ClassRegistration control{"Glowcontrol.Glow", "{0A1B2C3D-0000-4000-8000-000000000001}",
                              "/opt/texmill/plug-ins/Glow/Glowcontrol.ocx", true};
    registerClass(glowRegistration(), registry);
    registerClass(control, registry);

    // Looked up in a different case from the one registered.
    const auto glow = findClass("glowplugin.GLOW", registry);
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->classId, glowClassId);
    EXPECT_EQ(glow->libraryPath, "/opt/texmill/plug-ins/Glow/Glow.dll");
    EXPECT_FALSE(glow->control);
    const auto found = findClass("Glowcontrol.Glow", registry);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->control);

    const Document document = read(registry);
    const std::string classes(classesRoot);
    EXPECT_EQ(document.stringValue(classes + "\\GlowPlugin.Glow\\CLSID"), glowClassId);
    // The CLSID key's default value is the ProgId, and its ProgID subkey repeats it.
    EXPECT_EQ(document.stringValue(classes + "\\CLSID\\" + glowClassId), "GlowPlugin.Glow");
    EXPECT_EQ(document.stringValue(classes + "\\CLSID\\" + glowClassId + "\\ProgID"), "GlowPlugin.Glow");
    EXPECT_EQ(document.stringValue(classes + "\\CLSID\\" + glowClassId + "\\TypeLib"), glowTypeLib);
    EXPECT_EQ(document.stringValue(classes + "\\TypeLib\\" + glowTypeLib + "\\11.0"), "GlowPlugin");
    // The type library's 0\win32 key holds the library path.
    EXPECT_EQ(document.stringValue(classes + "\\TypeLib\\" + glowTypeLib + "\\11.0\\0\\win32"),
              "/opt/texmill/plug-ins/Glow/Glow.dll");

    unregisterClass("GLOWPLUGIN.glow", registry);
    // Unregistering an unknown ProgId raises nothing.
    unregisterClass("Never.Registered", registry);

    EXPECT_EQ(findClass("GlowPlugin.Glow", registry), std::nullopt);
    const Document after = read(registry);
    // No key left mentions the ProgId or the type library identifier.
    for (const Key& key : after.keys()) {
        EXPECT_EQ(key.path.find("GlowPlugin"), std::string::npos) << key.path;
        EXPECT_EQ(key.path.find(glowTypeLib), std::string::npos) << key.path;
    }
    EXPECT_TRUE(findClass("Glowcontrol.Glow", registry));
}

TEST_F(RegistryTest, ReRegisteringReplacesTheEarlierRegistration)
{
    // The same ProgId in another case, with a different class identifier and library and no
    // control flag.
    ClassRegistration first{"Lumipad.Control", "{11111111-1111-1111-1111-111111111111}", "/old/Lumipad.ocx", true};
    ClassRegistration second{"LUMIPAD.CONTROL", "{22222222-2222-2222-2222-222222222222}", "/new/Lumipad.ocx", false};
    registerClass(first, registry);
    registerClass(second, registry);

    const auto found = findClass("Lumipad.Control", registry);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->classId, second.classId);
    EXPECT_EQ(found->libraryPath, "/new/Lumipad.ocx");
    EXPECT_FALSE(found->control);
    // The first class identifier's key is gone, not left beside the new one.
    EXPECT_EQ(read(registry).find(std::string(classesRoot) + "\\CLSID\\" + first.classId), nullptr);

    registerClass(second, registry);
    // Registering the same class again leaves the key count where the earlier registration put it.
    EXPECT_EQ(read(registry).keys().size(), 5u) << "registering twice must not add keys";
}

TEST_F(RegistryTest, TypeLibraryOfTwoClassesOutlivesOneOfThem)
{
    // Two classes share one type library identifier and version.
    ClassRegistration other = glowRegistration();
    other.progId = "GlowPlugin.Other";
    other.classId = "{6F1C2A12-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
    registerClass(glowRegistration(), registry);
    registerClass(other, registry);

    unregisterClass("GlowPlugin.Glow", registry);
    const std::string typeLibKey = std::string(classesRoot) + "\\TypeLib\\" + glowTypeLib;
    // The type library stays while GlowPlugin.Other still refers to it.
    EXPECT_NE(read(registry).find(typeLibKey + "\\11.0"), nullptr);

    unregisterClass("GlowPlugin.Other", registry);
    // Unregistering the last class that refers to it removes the type library's version key.
    EXPECT_EQ(read(registry).find(typeLibKey + "\\11.0"), nullptr);
}

TEST_F(RegistryTest, ClassFromAnImportedScriptIsFound)
{
    const std::string classId = "{0C4A1B2E-1111-4222-8333-944455566677}";
    // The ProgId's CLSID default value and the class identifier's InprocServer32 default value are
    // enough for a lookup.
    importScript(writeScript(registryText("[HKEY_CLASSES_ROOT\\Photoshop.PNGSaveOptions]\n@=\"PNG\"\n\n"
                                          "[HKEY_CLASSES_ROOT\\Photoshop.PNGSaveOptions\\CLSID]\n@=\"" + classId +
                                          "\"\n\n[HKEY_CLASSES_ROOT\\CLSID\\" + classId +
                                          "\\InprocServer32]\n@=\"/opt/engine/libimaging.so\"\n")),
                 registry);

    const auto found = findClass("Photoshop.PNGSaveOptions", registry);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->classId, classId);
    EXPECT_EQ(found->libraryPath, "/opt/engine/libimaging.so");

    // A class identifier that leads nowhere is not a registration.
    update([&](Document& document) { document.deleteKey("HKCR\\CLSID\\" + classId + "\\InprocServer32"); }, registry);
    // With InprocServer32 deleted through the HKCR short root, the lookup finds nothing.
    EXPECT_EQ(findClass("Photoshop.PNGSaveOptions", registry), std::nullopt);
}

TEST_F(RegistryTest, MalformedRegistrationIsRefusedBeforeAnythingIsWritten)
{
    // Refused: an empty ProgId, a backslash in it, a class identifier without braces, one with G
    // as a digit, an empty library, a type library without a version, and a type library
    // identifier that is not a GUID.
    const std::vector<ClassRegistration> refused = {
        {"", glowClassId, "/lib/a.so"},
        {"Bad\\Name", glowClassId, "/lib/a.so"},
        {"A.B", "6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5B", "/lib/a.so"},
        {"A.B", "{6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5G}", "/lib/a.so"},
        {"A.B", glowClassId, ""},
        {"A.B", glowClassId, "/lib/a.so", false, glowTypeLib, "", "Lib"},
        {"A.B", glowClassId, "/lib/a.so", false, "not-a-guid", "1.0", "Lib"},
    };
    for (const ClassRegistration& entry : refused)
        EXPECT_EQ(raisedBy([&] { registerClass(entry, registry); }).number(), automation::InvalidArgument)
            << entry.progId << " " << entry.classId;
    // Validation happens before the file is touched, so the registry is never created.
    EXPECT_FALSE(fs::exists(registry));
}

// ---------------------------------------------------------------------------------------------
// The machine-wide registry beneath the user's

class SystemRegistryTest : public RegistryTest {
protected:
    // Chains to the base setup for the folder, then names the machine file beside the registry.
    void SetUp() override
    {
        RegistryTest::SetUp();
        system = folder / "system.reg";
    }

    // The machine's file as a package installs it: what registration wrote into a scratch file.
    void installSystemFile(const std::vector<ClassRegistration>& classes)
    {
        // Registrations go to a scratch file through the normal path, and that file is then
        // renamed to the machine file.
        const fs::path scratch = folder / "scratch.reg";
        for (const ClassRegistration& entry : classes) registerClass(entry, scratch);
        fs::rename(scratch, system);
        // registerClass left a lock file beside the scratch file; removing it keeps folder
        // listings to the files a test expects.
        fs::remove(scratch.string() + ".lock");
        ::chmod(system.c_str(), 0444);
    }

    fs::path system;
};

// A class present only in the machine file.
const ClassRegistration systemEngine{"Engine.Application", "{E0000000-0000-4000-8000-000000000001}",
                                     "/usr/lib/texmill/engine/imaging.so"};
// A control whose ProgId the user file later registers with its own class identifier.
const ClassRegistration systemControl{"Glowcontrol.Glow", "{E0000000-0000-4000-8000-000000000002}",
                                      "/usr/lib/texmill/plug-ins/Glow/Glowcontrol.ocx", true};

TEST_F(SystemRegistryTest, UserEntriesWinAndWritesGoToTheUserFileOnly)
{
    installSystemFile({systemEngine, systemControl});
    const std::string systemText = fileText(system);

    // Nothing of the user's yet: everything comes from the machine's file.
    const auto engine = findClass("engine.APPLICATION", registry, system);
    // With no user file, the lookup takes the machine's entry, found despite the ProgId's
    // different case.
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->libraryPath, systemEngine.libraryPath);
    const auto control = findClass("Glowcontrol.Glow", registry, system);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->control);
    EXPECT_EQ(control->libraryPath, systemControl.libraryPath);

    // The user's own registration of the same identifier wins, whole, with no control flag
    // borrowed from the machine's entry of another class.
    registerClass({"Glowcontrol.Glow", "{0A000000-0000-4000-8000-00000000000A}", "/home/u/Glowcontrol.ocx"}, registry);
    // The user's entry wins whole: its own library, and no control flag taken from the machine's
    // entry.
    const auto own = findClass("Glowcontrol.Glow", registry, system);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->libraryPath, "/home/u/Glowcontrol.ocx");
    EXPECT_FALSE(own->control);
    // A ProgId the user never registered still comes from the machine file.
    EXPECT_EQ(findClass("Engine.Application", registry, system)->libraryPath, systemEngine.libraryPath);

    // Unregistering takes the user's entry away and the machine's shows again.
    unregisterClass("Glowcontrol.Glow", registry);
    // Once the user's entry is gone, the machine's entry shows again.
    EXPECT_EQ(findClass("Glowcontrol.Glow", registry, system)->libraryPath, systemControl.libraryPath);
    unregisterClass("Engine.Application", registry);
    // Unregistering through the user file cannot remove the machine's entry.
    EXPECT_TRUE(findClass("Engine.Application", registry, system));

    // The machine file is byte for byte unchanged, and no lock file appears beside it.
    EXPECT_EQ(fileText(system), systemText);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"registry.reg", "registry.reg.lock", "system.reg"}));
}

TEST_F(SystemRegistryTest, MachineFileReplacedByAnUpgradeIsSeen)
{
    installSystemFile({systemEngine});
    ASSERT_EQ(findClass("Engine.Application", registry, system)->libraryPath, systemEngine.libraryPath);
    // A second lookup with the file unchanged gives the same answer.
    ASSERT_EQ(findClass("Engine.Application", registry, system)->libraryPath, systemEngine.libraryPath);

    ClassRegistration upgraded = systemEngine;
    upgraded.libraryPath = "/usr/lib/texmill/engine-2/imaging.so";
    // The old file is removed and a new one installed at the same path.
    fs::remove(system);
    installSystemFile({upgraded});
    // The replaced machine file is read again.
    EXPECT_EQ(findClass("Engine.Application", registry, system)->libraryPath, upgraded.libraryPath);
    fs::remove(system);
    // With the machine file gone, nothing is found.
    EXPECT_EQ(findClass("Engine.Application", registry, system), std::nullopt);
}

TEST_F(SystemRegistryTest, UserIdentifierLeadsToTheMachinesClass)
{
    // A user registry that names the class but lacks its library, as a half-done repair leaves
    // it: the machine's entry of that class completes it.
    installSystemFile({systemEngine});
    // The user file gives another ProgId the machine's class identifier but holds no key for that
    // identifier.
    update([](Document& document) {
        document.setString("HKCR\\Engine.Document\\CLSID", "", systemEngine.classId);
    }, registry);
    const auto found = findClass("Engine.Document", registry, system);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->classId, systemEngine.classId);
    // The library comes from the machine file's entry for that class identifier.
    EXPECT_EQ(found->libraryPath, systemEngine.libraryPath);
    EXPECT_EQ(findClass("Never.Registered", registry, system), std::nullopt);
}

TEST_F(SystemRegistryTest, UnusableMachineFileIsNamedWhenNeededAndNeverHidesTheUsers)
{
    // The class registered in the user file must be found whatever happens to the machine file.
    registerClass(glowRegistration(), registry);
    // A machine file made unusable in one way, the error expected, and a word the description must
    // contain.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::int32_t> raised;  // none: the machine's file is empty
        const char* named;
    };
    // Missing is treated as empty; a parse fault names its line, and a folder or pipe names its
    // kind. ThroughAFile replaces `system` with a path below the registry file, which exists by
    // then, and expects the description to say 系统注册表.
    const std::vector<Case> cases = {
        {"Missing", [](const fs::path&) {}, std::nullopt, nullptr},
        {"Malformed", [](const fs::path& file) { writeFile(file, header + "[HKCR\\A]\n\"p\"=oops\n"); },
         automation::InvalidFileFormat, "第 4 行"},
        {"NotRegistryText", [](const fs::path& file) { writeFile(file, "\x7f" "ELF\x02\x01"); },
         automation::InvalidFileFormat, "第 1 行"},
        {"Folder", [](const fs::path& file) { fs::create_directory(file); }, automation::PathFileAccessError, "文件夹"},
        {"NamedPipe", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); }, automation::PathFileAccessError,
         "命名管道"},
        {"ThroughAFile", [&](const fs::path&) { system = folder / "registry.reg" / "system.reg"; },
         automation::PathNotFound, "系统注册表"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named after it.
        system = folder / (std::string(c.name) + ".reg");
        // Runs after the assignment above, so ThroughAFile's lambda overrides that name.
        c.make(system);
        // The user's registration is still found despite the broken machine file.
        EXPECT_EQ(findClass("GlowPlugin.Glow", registry, system)->libraryPath, glowRegistration().libraryPath);
        const auto lookUpOther = [&] { return findClass("Engine.Application", registry, system); };
        // A pipe as the machine file must not block the lookup; the check runs in a child.
        ASSERT_TRUE(endsWithinSeconds([&] { lookUpOther(); })) << "hangs";
        if (!c.raised) {
            // A missing machine file simply holds no classes.
            EXPECT_EQ(lookUpOther(), std::nullopt);
            continue;
        }
        const automation::Error error = raisedBy([&] { lookUpOther(); });
        EXPECT_EQ(error.number(), *c.raised);
        // The error names the machine file's path and the fault.
        EXPECT_NE(error.description().find(system.string()), std::string::npos) << error.description();
        EXPECT_NE(error.description().find(c.named), std::string::npos) << error.description();
    }
}

TEST(SystemRegistryLocation, FollowsTheEnvironmentOrLiesBesideTheRuntime)
{
    // The variable is saved and, if it was set, restored at the end.
    const char* saved = std::getenv("TEXMILL_SYSTEM_REGISTRY");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;

    ::setenv("TEXMILL_SYSTEM_REGISTRY", "/etc/own.reg", 1);
    EXPECT_EQ(systemPath(), "/etc/own.reg");
    ::setenv("TEXMILL_SYSTEM_REGISTRY", "", 1);
    // An empty variable gives an empty path.
    EXPECT_EQ(systemPath(), fs::path());
    ::unsetenv("TEXMILL_SYSTEM_REGISTRY");
    // When unset, the machine file is registry.reg in AUTOMATION_LIBRARY_DIR, compared after
    // weakly_canonical.
    EXPECT_EQ(systemPath(), fs::weakly_canonical(AUTOMATION_LIBRARY_DIR) / "registry.reg");

    if (previous) ::setenv("TEXMILL_SYSTEM_REGISTRY", previous->c_str(), 1);
}

// ---------------------------------------------------------------------------------------------
// The registry-editor program

struct ProgramRun {
    // Stays -1 when the pipe cannot be made or the child does not exit normally.
    int exitCode = -1;
    std::string errorOutput;
};

// Runs the registry-editor program with the given arguments and TEXMILL_REGISTRY set to `registry`
// in the child only, and collects its standard error and exit code.
ProgramRun runRegedit(const std::vector<std::string>& arguments, const fs::path& registry)
{
    int errorPipe[2];
    if (::pipe(errorPipe) != 0) return {};
    const pid_t pid = ::fork();
    // In the child, stderr is pointed at the pipe and both original ends are closed before exec;
    // exit code 127 reports a failed exec.
    if (pid == 0) {
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        ::setenv("TEXMILL_REGISTRY", registry.c_str(), 1);
        // argv[0] is the program path; the argument strings stay alive until execv because
        // `arguments` outlives the call.
        std::vector<char*> argv{const_cast<char*>(TEXMILL_REGEDIT)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(TEXMILL_REGEDIT, argv.data());
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    ProgramRun run;
    char buffer[4096];
    // The parent closed its write end first, so read returns 0 once the child's copy goes away;
    // reading all output before waitpid keeps the child from blocking on a full pipe.
    for (ssize_t count; (count = ::read(errorPipe[0], buffer, sizeof buffer)) > 0;) run.errorOutput.append(buffer, count);
    ::close(errorPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit sets the code.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

class RegeditSilent : public RegistryTest, public testing::WithParamInterface<const char*> {};

TEST_P(RegeditSilent, ImportsTheScript)
{
    // A script whose two keys make Photoshop.Application findable.
    const fs::path script = writeScript(registryText("[HKEY_CLASSES_ROOT\\Photoshop.Application\\CLSID]\n"
                                                     "@=\"{00000000-1111-2222-3333-444444444444}\"\n\n"
                                                     "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-1111-2222-3333-444444444444}"
                                                     "\\InprocServer32]\n@=\"/opt/engine/libimaging.so\"\n"));
    // GetParam is the silent switch under test.
    const ProgramRun run = runRegedit({GetParam(), script.string()}, registry);

    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const auto found = findClass("Photoshop.Application", registry);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->libraryPath, "/opt/engine/libimaging.so");
}

// Both the slash and the dash form of the switch, named Slash and Dash.
INSTANTIATE_TEST_SUITE_P(Switches, RegeditSilent, testing::Values("/s", "-s"),
                         [](const auto& style) { return std::string(style.param[0] == '/' ? "Slash" : "Dash"); });

TEST_F(RegistryTest, RegeditSilentReportsFailuresOnStderr)
{
    const fs::path script = writeScript(header + "[HKCU\\A]\n\"p\"=\"C:\\Tools\"\n");
    const ProgramRun bad = runRegedit({"/s", script.string()}, registry);
    // Exit code 1 for a script that fails, with its path and line on stderr.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.errorOutput.find(script.string()), std::string::npos) << bad.errorOutput;
    EXPECT_NE(bad.errorOutput.find("第 4 行"), std::string::npos) << bad.errorOutput;

    const ProgramRun missing = runRegedit({"/s", (folder / "absent.reg").string()}, registry);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errorOutput.find("absent.reg"), std::string::npos) << missing.errorOutput;

    // Exit code 2 when the script argument is missing or an extra one is given.
    EXPECT_EQ(runRegedit({"/s"}, registry).exitCode, 2);
    EXPECT_EQ(runRegedit({"/s", script.string(), "extra"}, registry).exitCode, 2);
    // None of the runs created the registry.
    EXPECT_FALSE(fs::exists(registry));
}

}  // namespace

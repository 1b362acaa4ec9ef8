// Connecting to the imaging engine at start-up: the healthy engine, the half-registered one that
// is repaired through a registry script, and the missing one.

#include "support/test_program.h"

#include "bridge/photoshop_support.h"
#include "bridge/registration_script.h"
#include "shell/common.h"

#include "automation/registry.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

// Each expected text is compared exactly against the screen list, the log file and the recorded
// dialog messages, so any change to the program's wording must be made here too. This one is the
// announcement written once the engine instance exists; a passing check replaces it on screen but
// the log keeps both.
const QString instanceCreated = QStringLiteral("创建PHOTOSHOP实例成功，正在检测PHOTOSHOP版本...");
const QString checkPassed = QStringLiteral("PHOTOSHOP检测顺利通过！");
// Shown on screen and as a message when the application class can be created but the save options
// class is not registered, which is the case that leads to the folder question and the repair
// script.
const QString incomplete =
    QStringLiteral("PHOTOSHOP注册信息不完全，请手动指定PHOTOSHOP路径并由程序修复PHOTOSHOP注册信息。");
// The message that comes just before the written script is handed to the registry editor and the
// program ends with exit code 0.
const QString agreeAndRestart =
    QStringLiteral("请在接下来的注册表输入请求中，选择同意并重新启动程序。程序即将自动关闭。");
// The screen line of a failed connection; the dialog message uses failedExiting, which is the same
// text followed by the notice that the program will exit.
const QString failed = QStringLiteral("创建PHOTOSHOP实例失败，请确定已经安装PHOTOSHOP CS2(9.0)。");
const QString failedExiting = QStringLiteral("创建PHOTOSHOP实例失败，请确定已经安装PHOTOSHOP CS2(9.0)。程序即将退出。");

QStringList screenLog(const frmMain& window)
{
    QStringList entries;
    // Starting at 2 drops the banner and the hyphen line, so the result begins with the first
    // connection message; a window with fewer than three entries gives an empty list.
    for (int i = 2; i < window.List1->count(); ++i)  // after the banner and the hyphens
        entries.append(window.List1->item(i)->text());
    return entries;
}

// Every recorded message must carry the title Texmill, only an Ok button and no icon. Because
// these are non-fatal EXPECTs, a wrong title still lets the texts be gathered in order.
QStringList messageTexts(const AnsweringDialogs& dialogs)
{
    QStringList texts;
    for (const auto& message : dialogs.messages) {
        EXPECT_EQ(message.title, QStringLiteral("Texmill"));
        EXPECT_EQ(message.buttons, automation::Dialogs::Buttons::Ok);
        EXPECT_EQ(message.icon, automation::Dialogs::Icon::None);
        texts.append(message.text);
    }
    return texts;
}

QString noEngineIn(const std::filesystem::path& folder)
{
    // The refusal embeds the folder exactly as it was answered, so the tests build it from the
    // same string they put into folderAnswers.
    return QStringLiteral("文件夹“") + QString::fromStdString(folder.string()) +
           QStringLiteral("”中没有imaging.so，不是PHOTOSHOP安装目录，请重新选择。");
}

// A folder that holds the engine library, as the user would point to it.
std::filesystem::path engineFolder(const TestProgram& program, const std::string& name)
{
    // The folder sits beside the program folder, not inside it. Its imaging.so holds placeholder
    // text, because the folder check only looks for the file and never loads it.
    const std::filesystem::path folder = program.folder().parent_path() / name;
    writeFile(folder / "imaging.so", "the engine");
    return folder;
}

class EngineConnection : public ::testing::Test {
protected:
    // Starts the program with only the given engine classes registered.
    bool start(const std::vector<std::string>& registered)
    {
        // Registration has to come before makeWindow and load, because load connects to the engine
        // while the program starts; load returns true only on a passed check, and every repair or
        // failure path returns false.
        TestProgram::registerEngineClasses(registered);
        window = program.makeWindow();
        return window->load();
    }
    // By default the script is written into the program folder, while the template is always read
    // from there; the state-folder test shows that only the script moves.
    std::filesystem::path script() const { return program.folder() / "register.reg"; }
    std::filesystem::path scriptTemplate() const { return program.folder() / "registerinfo.inf"; }

    TestProgram program;
    std::unique_ptr<frmMain> window;
};

}  // namespace

TEST_F(EngineConnection, AHealthyEngineIsKeptAndTheCheckReplacesItsAnnouncement)
{
    ASSERT_TRUE(start({ApplicationClass, PngSaveOptionsClass}));
    EXPECT_TRUE(window->PhotoshopApp().isObject());
    EXPECT_EQ(screenLog(*window), QStringList{checkPassed});
    // The first two log lines are the header, so the connection lines start at index 2. The log
    // keeps the announcement that the screen replaced.
    const auto lines = program.logLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{instanceCreated.toStdString(), checkPassed.toStdString()}));
    EXPECT_TRUE(program.dialogs.messages.empty());
    EXPECT_TRUE(program.exitCodes.empty());
    // With nothing to repair, no script file is written.
    EXPECT_FALSE(std::filesystem::exists(script()));
}

TEST_F(EngineConnection, WithoutTheApplicationClassTheProgramEndsWithTheFailureMessage)
{
    // The template is there only to prove it goes unused: without the application class there is
    // no repair, no folder question and no script.
    writeFile(scriptTemplate(), "%replace\n");
    EXPECT_FALSE(start({PngSaveOptionsClass}));
    const QStringList log = screenLog(*window);
    ASSERT_EQ(log.size(), 2);
    // The line before the failure names the class that could not be created.
    EXPECT_TRUE(log[0].contains(QString::fromStdString(ApplicationClass))) << log[0].toStdString();
    EXPECT_EQ(log[1], failed);
    EXPECT_EQ(messageTexts(program.dialogs), QStringList{failedExiting});
    EXPECT_EQ(program.exitCodes, std::vector<int>{1});
    EXPECT_TRUE(program.dialogs.folderTitles.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(script()));
    EXPECT_FALSE(window->PhotoshopApp().isObject());
}

TEST_F(EngineConnection, AHalfRegisteredEngineIsRepairedThroughTheRegistryEditor)
{
    writeFile(scriptTemplate(), "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n@=\"%replace/imaging.so\"\r\n");
    // The folder name holds quotes, a backslash and non-ASCII characters, so the substituted path
    // has to be escaped for the script.
    const std::filesystem::path folder = engineFolder(program, "Imaging \"CS2\"\\引擎");
    program.dialogs.folderAnswers = {QString::fromStdString(folder.string())};
    EXPECT_FALSE(start({ApplicationClass}));

    EXPECT_EQ(screenLog(*window), (QStringList{instanceCreated, incomplete, QStringLiteral("请稍候。")}));
    EXPECT_EQ(messageTexts(program.dialogs), (QStringList{incomplete, agreeAndRestart}));
    EXPECT_EQ(program.dialogs.folderTitles,
              QStringList{QStringLiteral("请选择PhotoShop安装目录,也就是Photoshop.exe所在目录。")});
    // Only the last path component appears escaped (a quote becomes \" and the backslash becomes
    // \\). The parent path is inserted as it is, so this expectation holds only while that path
    // has no quote or backslash.
    EXPECT_EQ(readFile(script()), "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n"
                                  "@=\"" + folder.parent_path().string() + "/Imaging \\\"CS2\\\"\\\\引擎/imaging.so\"\r\n");
    // The script is handed over exactly once, and exit code 0 follows because the user is meant to
    // restart.
    EXPECT_EQ(program.scriptsHandedOver, std::vector<std::filesystem::path>{script()});
    EXPECT_EQ(program.exitCodes, std::vector<int>{0});
    EXPECT_FALSE(window->PhotoshopApp().isObject());
    // Ended at once: no empty shut-down line.
    EXPECT_EQ(program.logLines().back(), "请稍候。");
}

TEST_F(EngineConnection, AnInstalledProgramKeepsItsLogAndRepairScriptInTheUsersStateFolder)
{
    const std::filesystem::path state = program.folder().parent_path() / "state" / "texmill";
    const std::filesystem::path previews = program.folder().parent_path() / "cache" / "texmill" / "preview";
    std::filesystem::create_directories(state);
    // Setting a state folder moves the log and the repair script there; the preview folder is only
    // reported.
    program.stateFolder = state;
    program.previewFolder = previews;
    writeFile(scriptTemplate(), "@=\"%replace/imaging.so\"\r\n");
    const std::filesystem::path folder = engineFolder(program, "engine");
    program.dialogs.folderAnswers = {QString::fromStdString(folder.string())};
    EXPECT_FALSE(start({ApplicationClass}));

    // In this installed layout the third log line, after the banner and 58 hyphens, reports both
    // folders.
    const std::string where = "日志和注册脚本保存在 " + state.string() + "，预览保存在 " + previews.string();
    const std::vector<std::string> lines = program.logLines();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[1], std::string(58, '-'));
    EXPECT_EQ(lines[2], where);
    EXPECT_EQ(readFile(state / "register.reg"), "@=\"" + folder.string() + "/imaging.so\"\r\n");
    EXPECT_EQ(program.scriptsHandedOver, std::vector<std::filesystem::path>{state / "register.reg"});
    EXPECT_FALSE(std::filesystem::exists(script()));
    // Neither the script nor log.log appears in the program folder once a state folder is set.
    EXPECT_FALSE(std::filesystem::exists(program.folder() / "log.log"));
}

// Every output line ends in CRLF, even when the template uses LF or lacks a final newline; an
// empty template stays empty, with no CRLF added. Only the lowercase marker is replaced, every
// time it occurs, and the folder is escaped by escapeForRegistryScript before substitution.
TEST(RegistrationScript, IsTheTemplateLineByLineWithEveryMarkerFilled)
{
    struct Case {
        const char* what;
        std::string templateText;
        std::string folder;
        std::string script;
    };
    const Case cases[] = {
        {"no marker", "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n", "/e",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n"},
        {"one marker", "@=\"%replace/imaging.so\"\r\n", "/usr/lib/engine", "@=\"/usr/lib/engine/imaging.so\"\r\n"},
        {"two markers on a line", "%replace|%replace\n", "/e", "/e|/e\r\n"},
        {"marker in other letter case", "%Replace %REPLACE %replace", "/e", "%Replace %REPLACE /e\r\n"},
        {"backslashes doubled", "%replace\n", "C:\\Program Files\\Adobe", "C:\\\\Program Files\\\\Adobe\r\n"},
        {"quotes escaped", "\"%replace\"\n", "/a \"b\"", "\"/a \\\"b\\\"\"\r\n"},
        {"empty template", "", "/e", ""},
    };
    // The scratch folder is removed when the test ends. Each case overwrites the same template and
    // script there, so no case reads an earlier case's output.
    QTemporaryDir scratch;
    const std::filesystem::path folder = scratch.path().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder / "registerinfo.inf", c.templateText);
        writeRegistrationScript(folder / "registerinfo.inf", folder / "register.reg", escapeForRegistryScript(c.folder));
        EXPECT_EQ(readFile(folder / "register.reg"), c.script);
    }
}

// An empty template is not a failure: the empty script is still handed over and the program ends
// with exit code 0.
TEST_F(EngineConnection, AnEmptyTemplateGivesAnEmptyScriptThatIsStillHandedOver)
{
    writeFile(scriptTemplate(), "");
    program.dialogs.folderAnswers = {QString::fromStdString(engineFolder(program, "engine").string())};
    EXPECT_FALSE(start({ApplicationClass}));
    EXPECT_EQ(readFile(script()), "");
    EXPECT_EQ(program.scriptsHandedOver, std::vector<std::filesystem::path>{script()});
    EXPECT_EQ(program.exitCodes, std::vector<int>{0});
}

TEST_F(EngineConnection, ACancelledFolderQuestionChangesNothingAndEndsWithTheFailureMessage)
{
    writeFile(scriptTemplate(), "@=\"%replace/imaging.so\"\n");
    // A null folder answer is the cancelled question. Nothing is written or handed over, and the
    // run ends on the failure path with exit code 1.
    program.dialogs.folderAnswers = {QString()};
    EXPECT_FALSE(start({ApplicationClass}));

    EXPECT_FALSE(std::filesystem::exists(script()));
    EXPECT_TRUE(program.scriptsHandedOver.empty());
    EXPECT_EQ(screenLog(*window),
              (QStringList{instanceCreated, incomplete, QStringLiteral("没有选择PHOTOSHOP安装目录，注册信息没有修复。"), failed}));
    EXPECT_EQ(messageTexts(program.dialogs), (QStringList{incomplete, failedExiting}));
    EXPECT_EQ(program.exitCodes, std::vector<int>{1});
}

TEST_F(EngineConnection, AFolderWithoutTheEngineIsRefusedAndTheQuestionComesAgain)
{
    writeFile(scriptTemplate(), "@=\"%replace/imaging.so\"\n");
    const std::filesystem::path empty = program.folder().parent_path() / "empty";
    std::filesystem::create_directories(empty);
    const std::filesystem::path missing = program.folder().parent_path() / "missing";
    const std::filesystem::path engine = engineFolder(program, "engine");
    // Answers are used in order. The empty folder and the folder that does not exist both lack
    // imaging.so and get the same refusal, so the question is asked three times before the third
    // folder is accepted.
    program.dialogs.folderAnswers = {QString::fromStdString(empty.string()), QString::fromStdString(missing.string()),
                                     QString::fromStdString(engine.string())};
    EXPECT_FALSE(start({ApplicationClass}));

    EXPECT_EQ(messageTexts(program.dialogs), (QStringList{incomplete, noEngineIn(empty), noEngineIn(missing), agreeAndRestart}));
    EXPECT_EQ(program.dialogs.folderTitles.size(), 3);
    EXPECT_EQ(readFile(script()), "@=\"" + engine.string() + "/imaging.so\"\r\n");
    EXPECT_EQ(program.scriptsHandedOver, std::vector<std::filesystem::path>{script()});
    EXPECT_EQ(program.exitCodes, std::vector<int>{0});
}

TEST_F(EngineConnection, ARegistryEditorThatCannotBeStartedIsNamed)
{
    writeFile(scriptTemplate(), "@=\"%replace/imaging.so\"\n");
    program.dialogs.folderAnswers = {QString::fromStdString(engineFolder(program, "engine").string())};
    // The program still writes the script, then fails to start the editor and must name both the
    // editor and the script path in its last message.
    program.registryEditorMissing = true;
    EXPECT_FALSE(start({ApplicationClass}));

    const QString editorNotStarted = QStringLiteral("无法启动注册表编辑器texmill-regedit，注册信息没有修复。修复脚本已保存为") +
                                     QString::fromStdString(script().string()) +
                                     QStringLiteral("，请用注册表编辑器导入它，然后重新启动程序。程序即将退出。");
    EXPECT_EQ(messageTexts(program.dialogs), (QStringList{incomplete, agreeAndRestart, editorNotStarted}));
    const QStringList log = screenLog(*window);
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.back(), editorNotStarted);
    // The line before the last names the editor's path inside the program folder.
    EXPECT_TRUE(log[log.size() - 2].contains(QString::fromStdString((program.folder() / "texmill-regedit").string())))
        << log[log.size() - 2].toStdString();
    EXPECT_TRUE(std::filesystem::exists(script()));  // kept, to be imported by hand
    // Failing to start the editor ends with exit code 1, even though the script stays on disk.
    EXPECT_EQ(program.exitCodes, std::vector<int>{1});
}

TEST_F(EngineConnection, ARepairThatCannotBeCarriedOutEndsWithTheFailureMessage)
{
    struct Case {
        const char* what;
        std::function<void(const TestProgram&)> prepare;
        std::string folder;  // beside the program folder, holding the engine
        QString reason;      // what the line before the failure line names
    };
    const Case cases[] = {
        {"template missing", [](const TestProgram&) {}, "e", "registerinfo.inf"},
        {"script cannot be written",
         [](const TestProgram& p) {
             writeFile(p.folder() / "registerinfo.inf", "%replace\n");
             // A directory standing at the script's path makes writing the script fail.
             std::filesystem::create_directory(p.folder() / "register.reg");
         },
         "e", "register.reg"},
        {"folder name with a line break",
         [](const TestProgram& p) { writeFile(p.folder() / "registerinfo.inf", "%replace\n"); }, "e\n[HKEY_X]",
         "换行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own program. The engine classes are registered through a static call,
        // so it is repeated for every case before the window is made.
        TestProgram caseProgram;
        TestProgram::registerEngineClasses({ApplicationClass});
        c.prepare(caseProgram);
        caseProgram.dialogs.folderAnswers = {QString::fromStdString(engineFolder(caseProgram, c.folder).string())};
        auto caseWindow = caseProgram.makeWindow();
        EXPECT_FALSE(caseWindow->load());

        const QStringList log = screenLog(*caseWindow);
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log.back(), failed);
        EXPECT_TRUE(log[log.size() - 2].contains(c.reason)) << log[log.size() - 2].toStdString();
        EXPECT_EQ(messageTexts(caseProgram.dialogs), (QStringList{incomplete, failedExiting}));
        // Whatever the cause, either the directory made by the case is left in place or no script
        // file exists at all.
        EXPECT_TRUE(std::filesystem::is_directory(caseProgram.folder() / "register.reg") ||
                    !std::filesystem::exists(caseProgram.folder() / "register.reg"));
        EXPECT_TRUE(caseProgram.scriptsHandedOver.empty());
        EXPECT_EQ(caseProgram.exitCodes, std::vector<int>{1});
    }
}

TEST_F(EngineConnection, WhyTheEngineCannotBeCreatedIsLoggedBeforeTheFailureMessage)
{
    struct Case {
        const char* what;
        // Prepares the registry or the engine library; returns the path that the reason names.
        std::function<std::filesystem::path(const TestProgram&)> prepare;
    };
    // Registers the application class under a fixed class id that points at the given library, and
    // returns that path so the case can check that the reason names it.
    const auto registerEngineAt = [](const std::filesystem::path& library) {
        automation::registry::ClassRegistration entry;
        entry.progId = ApplicationClass;
        entry.classId = "{0FA4E9C2-3B71-4D0E-8C55-7A1F00000001}";
        entry.libraryPath = library.string();
        automation::registry::registerClass(entry);
        return library;
    };
    const Case cases[] = {
        {"malformed registry",
         [](const TestProgram& p) {
             // A registry file that cannot be parsed, so the reason names the registry file
             // itself.
             writeFile(p.registryPath(), "Windows Registry Editor Version 5.00\r\n\r\nnot a key\r\n");
             return p.registryPath();
         }},
        {"engine library missing",
         [&](const TestProgram& p) { return registerEngineAt(p.folder().parent_path() / "engine" / "imaging.so"); }},
        {"engine library not a shared library",
         [&](const TestProgram& p) {
             writeFile(p.folder().parent_path() / "engine" / "imaging.so", "not a library");
             return registerEngineAt(p.folder().parent_path() / "engine" / "imaging.so");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProgram caseProgram;
        // The preparation must run before makeWindow, since load reads the registry and the
        // library while it starts.
        const std::filesystem::path named = c.prepare(caseProgram);
        auto caseWindow = caseProgram.makeWindow();
        EXPECT_FALSE(caseWindow->load());

        const QStringList log = screenLog(*caseWindow);
        // Exactly two lines: the reason first, then the failure line; nothing of the repair path
        // appears.
        ASSERT_EQ(log.size(), 2);
        EXPECT_TRUE(log[0].contains(QString::fromStdString(named.string()))) << log[0].toStdString();
        EXPECT_EQ(log[1], failed);
        EXPECT_EQ(messageTexts(caseProgram.dialogs), QStringList{failedExiting});
        EXPECT_EQ(caseProgram.exitCodes, std::vector<int>{1});
    }
}

TEST_F(EngineConnection, TestPhotoshopAsksForTheSaveOptionsClassAlone)
{
    // The window returned here has already passed load against a healthy engine.
    auto started = program.startWindow();  // a healthy engine: load has passed
    PhotoshopSupport support(*started);
    EXPECT_TRUE(support.TestPhotoshop());
    // On success the check replaces the current entry with checkPassed.
    EXPECT_EQ(started->List1->currentItem()->text(), checkPassed);

    automation::registry::unregisterClass(PngSaveOptionsClass);
    const int entries = started->List1->count();
    Common::AppendLog(*started, QStringLiteral("announcement"), false);
    EXPECT_FALSE(support.TestPhotoshop());
    // Entries are counted before AppendLog adds its one line, so a failed check neither adds an
    // entry nor replaces the current one.
    EXPECT_EQ(started->List1->count(), entries + 1);
    EXPECT_EQ(started->List1->currentItem()->text(), QStringLiteral("announcement"));
}

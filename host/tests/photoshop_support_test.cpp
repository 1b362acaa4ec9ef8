// Connecting to the imaging engine at start-up: the healthy engine, the half-registered one that
// is repaired through a registry script, and the missing one.

#include "support/test_program.h"

#include "bridge/photoshop_support.h"
#include "shell/common.h"

#include "automation/registry.h"

#include <QListWidget>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

const QString instanceCreated = QStringLiteral("创建PHOTOSHOP实例成功，正在检测PHOTOSHOP版本...");
const QString checkPassed = QStringLiteral("PHOTOSHOP检测顺利通过！");
const QString incomplete =
    QStringLiteral("PHOTOSHOP注册信息不完全，请手动指定PHOTOSHOP路径并由程序修复PHOTOSHOP注册信息。");
const QString agreeAndRestart =
    QStringLiteral("请在接下来的注册表输入请求中，选择同意并重新启动程序。程序即将自动关闭。");
const QString failed = QStringLiteral("创建PHOTOSHOP实例失败，请确定已经安装PHOTOSHOP CS2(9.0)。");
const QString failedExiting = QStringLiteral("创建PHOTOSHOP实例失败，请确定已经安装PHOTOSHOP CS2(9.0)。程序即将退出。");

QStringList screenLog(const frmMain& window)
{
    QStringList entries;
    for (int i = 2; i < window.List1->count(); ++i)  // after the banner and the hyphens
        entries.append(window.List1->item(i)->text());
    return entries;
}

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

class EngineConnection : public ::testing::Test {
protected:
    // Starts the program with only the given engine classes registered.
    bool start(const std::vector<std::string>& registered)
    {
        TestProgram::registerEngineClasses(registered);
        window = program.makeWindow();
        return window->load();
    }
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
    const auto lines = program.logLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{instanceCreated.toStdString(), checkPassed.toStdString()}));
    EXPECT_TRUE(program.dialogs.messages.empty());
    EXPECT_TRUE(program.exitCodes.empty());
    EXPECT_FALSE(std::filesystem::exists(script()));
}

TEST_F(EngineConnection, WithoutTheApplicationClassTheProgramEndsWithTheFailureMessage)
{
    writeFile(scriptTemplate(), "%replace\n");
    EXPECT_FALSE(start({PngSaveOptionsClass}));
    EXPECT_EQ(screenLog(*window), QStringList{failed});
    EXPECT_EQ(messageTexts(program.dialogs), QStringList{failedExiting});
    EXPECT_EQ(program.exitCodes, std::vector<int>{1});
    EXPECT_TRUE(program.dialogs.folderTitles.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(script()));
    EXPECT_FALSE(window->PhotoshopApp().isObject());
}

TEST_F(EngineConnection, AHalfRegisteredEngineIsRepairedThroughTheRegistryEditor)
{
    writeFile(scriptTemplate(), "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n@=\"%replace/imaging.so\"\r\n");
    program.dialogs.folderAnswers = {QStringLiteral("/opt/Imaging \"CS2\"\\引擎")};
    EXPECT_FALSE(start({ApplicationClass}));

    EXPECT_EQ(screenLog(*window), (QStringList{instanceCreated, incomplete, QStringLiteral("请稍候。")}));
    EXPECT_EQ(messageTexts(program.dialogs), (QStringList{incomplete, agreeAndRestart}));
    EXPECT_EQ(program.dialogs.folderTitles,
              QStringList{QStringLiteral("请选择PhotoShop安装目录,也就是Photoshop.exe所在目录。")});
    EXPECT_EQ(readFile(script()), "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\r\n"
                                  "@=\"/opt/Imaging \\\"CS2\\\"\\\\引擎/imaging.so\"\r\n");
    EXPECT_EQ(program.scriptsHandedOver, std::vector<std::filesystem::path>{script()});
    EXPECT_EQ(program.exitCodes, std::vector<int>{0});
    EXPECT_FALSE(window->PhotoshopApp().isObject());
    // Ended at once: no empty shut-down line.
    EXPECT_EQ(program.logLines().back(), "请稍候。");
}

TEST_F(EngineConnection, TheScriptIsTheTemplateLineByLineWithEveryMarkerFilled)
{
    struct Case {
        const char* what;
        std::string templateText;
        QString folder;
        std::string script;
    };
    const Case cases[] = {
        {"no marker", "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n", "/e",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n"},
        {"one marker", "@=\"%replace/imaging.so\"\r\n", "/usr/lib/engine", "@=\"/usr/lib/engine/imaging.so\"\r\n"},
        {"two markers on a line", "%replace|%replace\n", "/e", "/e|/e\r\n"},
        {"marker in other letter case", "%Replace %REPLACE %replace", "/e", "%Replace %REPLACE /e\r\n"},
        {"backslashes doubled", "%replace\n", "C:\\Program Files\\Adobe", "C:\\\\Program Files\\\\Adobe\r\n"},
        {"cancelled folder choice", "@=\"%replace/imaging.so\"\n", QString(), "@=\"/imaging.so\"\r\n"},
        {"empty template", "", "/e", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProgram caseProgram;
        TestProgram::registerEngineClasses({ApplicationClass});
        writeFile(caseProgram.folder() / "registerinfo.inf", c.templateText);
        caseProgram.dialogs.folderAnswers = {c.folder};
        auto caseWindow = caseProgram.makeWindow();
        EXPECT_FALSE(caseWindow->load());
        EXPECT_EQ(readFile(caseProgram.folder() / "register.reg"), c.script);
        EXPECT_EQ(caseProgram.scriptsHandedOver.size(), 1u);
        EXPECT_EQ(caseProgram.exitCodes, std::vector<int>{0});
    }
}

TEST_F(EngineConnection, ARepairThatCannotBeCarriedOutEndsWithTheFailureMessage)
{
    struct Case {
        const char* what;
        std::function<void(const TestProgram&)> prepare;
        QString folder;
        bool scriptWritten;
    };
    const Case cases[] = {
        {"template missing", [](const TestProgram&) {}, "/e", false},
        {"script cannot be written",
         [](const TestProgram& p) {
             writeFile(p.folder() / "registerinfo.inf", "%replace\n");
             std::filesystem::create_directory(p.folder() / "register.reg");
         },
         "/e", false},
        {"folder name with a line break",
         [](const TestProgram& p) { writeFile(p.folder() / "registerinfo.inf", "%replace\n"); }, "/e\n[HKEY_X]",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProgram caseProgram;
        TestProgram::registerEngineClasses({ApplicationClass});
        c.prepare(caseProgram);
        caseProgram.dialogs.folderAnswers = {c.folder};
        auto caseWindow = caseProgram.makeWindow();
        EXPECT_FALSE(caseWindow->load());

        EXPECT_EQ(screenLog(*caseWindow).back(), failed);
        EXPECT_EQ(messageTexts(caseProgram.dialogs), (QStringList{incomplete, failedExiting}));
        EXPECT_TRUE(std::filesystem::is_directory(caseProgram.folder() / "register.reg") ||
                    !std::filesystem::exists(caseProgram.folder() / "register.reg"));
        EXPECT_TRUE(caseProgram.scriptsHandedOver.empty());
        EXPECT_EQ(caseProgram.exitCodes, std::vector<int>{1});
    }
}

TEST_F(EngineConnection, TestPhotoshopAsksForTheSaveOptionsClassAlone)
{
    auto started = program.startWindow();  // a healthy engine: load has passed
    PhotoshopSupport support(*started);
    EXPECT_TRUE(support.TestPhotoshop());
    EXPECT_EQ(started->List1->currentItem()->text(), checkPassed);

    automation::registry::unregisterClass(PngSaveOptionsClass);
    const int entries = started->List1->count();
    Common::AppendLog(*started, QStringLiteral("announcement"), false);
    EXPECT_FALSE(support.TestPhotoshop());
    EXPECT_EQ(started->List1->count(), entries + 1);
    EXPECT_EQ(started->List1->currentItem()->text(), QStringLiteral("announcement"));
}

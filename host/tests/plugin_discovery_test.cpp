// Finding the installed plug-ins at start-up: which folders are offered, in which order, what
// is logged for each, and a plug-in folder that cannot be read at all.

#include "support/plugin_host.h"

#include "plugins/scan_plugins.h"

#include "automation/server.h"
#include "base/system_error_text.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

using namespace texmill;
using namespace texmill::testing;

namespace {

const std::string scanFailed = "扫描插件失败，程序必须关闭。";

std::string loaded(const std::string& name) { return "插件(" + name + ")加载成功！"; }
std::string failed(const std::string& name) { return "插件(" + name + ")加载失败！"; }

// The log lines between the banner's hyphens and the engine check: the scan's own.
std::vector<std::string> scanLines(const std::vector<std::string>& log)
{
    const auto hyphens = std::find(log.begin(), log.end(), std::string(58, '-'));
    const auto engine = std::find(log.begin(), log.end(), std::string("创建PHOTOSHOP实例成功，正在检测PHOTOSHOP版本..."));
    if (hyphens == log.end() || engine == log.end())
        return {};
    return {hyphens + 1, engine};
}

// The plug-in folders in the order in which the directory lists them.
std::vector<std::string> folderOrder(const std::filesystem::path& plugins)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(plugins))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    return names;
}

class Discovery : public PluginHostTest {};

}  // namespace

TEST_F(Discovery, AnEmptyPluginFolderOffersNothingAndLogsNothing)
{
    start();
    EXPECT_TRUE(plugins().AvailablePlugins().isEmpty());
    EXPECT_EQ(window->picPlugins->element(1), nullptr);
    EXPECT_TRUE(scanLines(program.logLines()).empty());
    EXPECT_TRUE(program.exitCodes.empty());
}

TEST_F(Discovery, APluginFolderThatCannotBeReadEndsTheProgramAfterSayingWhy)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& plugins)> prepare;
        int error;
    };
    const Case cases[] = {
        {"no plug-in folder", [](const std::filesystem::path&) {}, ENOENT},
        {"a file where the folder belongs", [](const std::filesystem::path& plugins) { writeFile(plugins, "x"); },
         ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProgram caseProgram;
        const std::filesystem::path plugins = caseProgram.folder() / "plug-ins";
        c.prepare(plugins);
        auto caseWindow = caseProgram.makeWindow([](frmMain& w) { ScanPlugins(w, TestRegistrationTimeoutMs); });
        EXPECT_FALSE(caseWindow->load());
        EXPECT_EQ(caseProgram.exitCodes, std::vector<int>{1});
        ASSERT_EQ(caseProgram.dialogs.messages.size(), 1u);
        const auto& message = caseProgram.dialogs.messages[0];
        EXPECT_EQ(message.text.toStdString(), scanFailed);
        EXPECT_EQ(message.title, QStringLiteral("Texmill"));
        EXPECT_EQ(message.icon, automation::Dialogs::Icon::Critical);
        EXPECT_EQ(message.buttons, automation::Dialogs::Buttons::Ok);

        // The reason, in the user's words and naming the folder, then the line of the message.
        const std::vector<std::string> log = caseProgram.logLines();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), scanFailed);
        const std::string& reason = log[log.size() - 2];
        EXPECT_NE(reason.find(plugins.string()), std::string::npos) << reason;
        EXPECT_NE(reason.find(base::systemErrorText(c.error)), std::string::npos) << reason;
        EXPECT_FALSE(caseWindow->PhotoshopApp().isObject());  // the engine is never asked for
    }
}

TEST_F(Discovery, OnlyFoldersWhoseTwoLibrariesRegisterAreOfferedInDirectoryOrder)
{
    const std::filesystem::path folder = program.folder() / "plug-ins";
    installTestPlugin(program.folder(), "Grow");
    installTestPlugin(program.folder(), "Same");
    installTestPlugin(program.folder(), "NoControl");                // no control library
    installTestPlugin(program.folder(), "Grow", "Renamed");          // libraries named otherwise
    installTestPlugin(program.folder(), "Refuses");                  // its registration reports a failure
    writeFile(folder / "Junk" / "Junk.dll", "not a library");        // no shared library
    std::filesystem::create_directories(folder / "Empty");           // no libraries at all
    writeFile(folder / "readme.txt", "files beside the plug-in folders are ignored");
    start();

    // A plug-in that is not offered is logged with the library that failed and why, then as failed.
    const std::map<std::string, std::string> failingLibrary = {
        {"NoControl", "NoControlcontrol.ocx"}, {"Renamed", "Renamed.dll"}, {"Refuses", "Refuses.dll"},
        {"Junk", "Junk.dll"},                  {"Empty", "Empty.dll"}};
    const std::vector<std::string> lines = scanLines(program.logLines());
    QStringList expectedOffers;
    std::size_t line = 0;
    for (const std::string& name : folderOrder(folder)) {
        SCOPED_TRACE(name);
        ASSERT_LT(line, lines.size());
        if (name == "Grow" || name == "Same") {
            EXPECT_EQ(lines[line++], loaded(name));
            expectedOffers.append(QString::fromStdString(name));
            continue;
        }
        const std::string library = (folder / name / failingLibrary.at(name)).string();
        EXPECT_NE(lines[line].find(library), std::string::npos) << lines[line];
        if (name == "Refuses") {
            EXPECT_NE(lines[line].find("DllRegisterServer报告注册失败"), std::string::npos) << lines[line];
        }
        ++line;
        ASSERT_LT(line, lines.size());
        EXPECT_EQ(lines[line++], failed(name));
    }
    EXPECT_EQ(line, lines.size());
    EXPECT_EQ(plugins().AvailablePlugins(), expectedOffers);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(window->Label4->element(n)->text(), expectedOffers[n - 1]);
        EXPECT_FALSE(window->Label4->element(n)->isHidden());
        EXPECT_FALSE(window->picPlugins->element(n)->isHidden());
    }
    EXPECT_EQ(window->picPlugins->element(3), nullptr);

    // The object library of a plug-in without its control registered all the same.
    EXPECT_NO_THROW(automation::createObject("NoControlPlugin.NoControl"));
    EXPECT_THROW(automation::createObject("RefusesPlugin.Refuses"), automation::Error);
}

TEST_F(Discovery, ARegistrationThatDoesNotEndInTimeIsEndedAndLoggedAsFailed)
{
    installTestPlugin(program.folder(), "Stuck");
    start(200);  // a registration that never ends fails the same way after any time-out
    const std::vector<std::string> lines = scanLines(program.logLines());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find((program.folder() / "plug-ins" / "Stuck" / "Stuck.dll").string()), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("200"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], failed("Stuck"));
    EXPECT_TRUE(plugins().AvailablePlugins().isEmpty());
    EXPECT_THROW(automation::createObject("StuckPlugin.Stuck"), automation::Error);
}

TEST_F(Discovery, APluginWithoutItsIconIsLoggedAsFailedAndTheNextOneTakesItsPlace)
{
    installTestPlugin(program.folder(), "Grow");
    installTestPlugin(program.folder(), "Same");
    std::filesystem::remove(program.folder() / "plug-ins" / "Grow" / "Grow.bmp");
    start();

    const std::vector<std::string> lines = scanLines(program.logLines());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), loaded("Grow")), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), loaded("Same")), 1);
    // What went wrong, then what it meant for the plug-in.
    const auto grow = std::find(lines.begin(), lines.end(), failed("Grow"));
    ASSERT_NE(grow, lines.end());
    ASSERT_NE(grow, lines.begin());
    const std::string& missingIcon = *(grow - 1);
    EXPECT_TRUE(missingIcon.starts_with("错误53发生 [")) << missingIcon;
    EXPECT_NE(missingIcon.find("Grow.bmp"), std::string::npos) << missingIcon;

    EXPECT_EQ(plugins().AvailablePlugins(), QStringList{QStringLiteral("Same")});
    EXPECT_EQ(window->Label4->element(1)->text(), QStringLiteral("Same"));
    EXPECT_FALSE(window->picPlugins->element(1)->isHidden());
    EXPECT_EQ(controlGeometry(window->picPlugins->element(1)).top, 360.0f);
    if (const PictureBox* leftOver = window->picPlugins->element(2)) {  // when Grow came second
        EXPECT_TRUE(leftOver->isHidden());
    }
}

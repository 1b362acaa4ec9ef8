// Finding the installed plug-ins at start-up: which folders are offered, in which order, what
// is logged for each, and a plug-in folder that cannot be read at all.

#include "support/plugin_host.h"

#include "plugins/scan_plugins.h"

#include "automation/server.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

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

TEST_F(Discovery, WithoutAPluginFolderTheProgramEndsAfterSayingSo)
{
    window = program.makeWindow([](frmMain& w) { ScanPlugins(w, TestRegistrationTimeoutMs); });
    EXPECT_FALSE(window->load());
    EXPECT_EQ(program.exitCodes, std::vector<int>{1});
    ASSERT_EQ(program.dialogs.messages.size(), 1u);
    const auto& message = program.dialogs.messages[0];
    EXPECT_EQ(message.text.toStdString(), scanFailed);
    EXPECT_EQ(message.title, QStringLiteral("Texmill"));
    EXPECT_EQ(message.icon, automation::Dialogs::Icon::Critical);
    EXPECT_EQ(message.buttons, automation::Dialogs::Buttons::Ok);
    EXPECT_EQ(program.logLines().back(), scanFailed);
    EXPECT_FALSE(window->PhotoshopApp().isObject());  // the engine is never asked for
}

TEST_F(Discovery, OnlyFoldersWhoseTwoLibrariesRegisterAreOfferedInDirectoryOrder)
{
    const std::filesystem::path folder = program.folder() / "plug-ins";
    installTestPlugin(program.folder(), "Grow");
    installTestPlugin(program.folder(), "Same");
    installTestPlugin(program.folder(), "NoControl");                // no control library
    installTestPlugin(program.folder(), "Grow", "Renamed");          // libraries named otherwise
    installTestPlugin(program.folder(), "Stuck");                    // registration never ends
    std::filesystem::create_directories(folder / "Empty");           // no libraries at all
    writeFile(folder / "readme.txt", "files beside the plug-in folders are ignored");
    start();

    std::vector<std::string> expectedLines;
    QStringList expectedOffers;
    for (const std::string& name : folderOrder(folder)) {
        const bool offered = name == "Grow" || name == "Same";
        expectedLines.push_back(offered ? loaded(name) : failed(name));
        if (offered)
            expectedOffers.append(QString::fromStdString(name));
    }
    EXPECT_EQ(scanLines(program.logLines()), expectedLines);
    EXPECT_EQ(plugins().AvailablePlugins(), expectedOffers);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(window->Label4->element(n)->text(), expectedOffers[n - 1]);
        EXPECT_FALSE(window->Label4->element(n)->isHidden());
        EXPECT_FALSE(window->picPlugins->element(n)->isHidden());
    }
    EXPECT_EQ(window->picPlugins->element(3), nullptr);

    // The object library of a plug-in without its control registered all the same.
    EXPECT_NO_THROW(automation::createObject("NoControlPlugin.NoControl"));
    EXPECT_THROW(automation::createObject("StuckPlugin.Stuck"), automation::Error);
}

TEST_F(Discovery, APluginWithoutItsIconIsLoadedButNotShownAndTheNextOneTakesItsPlace)
{
    installTestPlugin(program.folder(), "Grow");
    installTestPlugin(program.folder(), "Same");
    std::filesystem::remove(program.folder() / "plug-ins" / "Grow" / "Grow.bmp");
    start();

    const std::vector<std::string> lines = scanLines(program.logLines());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), loaded("Grow")), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), loaded("Same")), 1);
    const auto missingIcon = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("错误53发生 [") && line.find("Grow.bmp") != std::string::npos;
    });
    EXPECT_NE(missingIcon, lines.end());

    EXPECT_EQ(plugins().AvailablePlugins(), QStringList{QStringLiteral("Same")});
    EXPECT_EQ(window->Label4->element(1)->text(), QStringLiteral("Same"));
    EXPECT_FALSE(window->picPlugins->element(1)->isHidden());
    EXPECT_EQ(controlGeometry(window->picPlugins->element(1)).top, 360.0f);
    if (const PictureBox* leftOver = window->picPlugins->element(2)) {  // when Grow came second
        EXPECT_TRUE(leftOver->isHidden());
    }
}

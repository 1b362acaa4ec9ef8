// The library panel's captions: the shipped plug-ins under the names they declare, a plug-in
// without a caption file under its folder's name, and what a broken caption file does. And the
// load record: what became of each plug-in folder, as 帮助 → 插件… shows it.

#include "support/plugin_host.h"

#include "plugins/scan_plugins.h"

#include "batch/chain_file.h"

#include "base/system_error_text.h"

#include <QAction>
#include <QLabel>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

using namespace texmill;
using namespace texmill::testing;

namespace {

// Drives the host window through PluginHostTest: each test installs plug-in folders under the
// program folder's plug-ins directory, either copies of the program's shipped ones or test
// plug-ins, and then calls start() so the host scans them before any check. The Library fixture
// adds copying of shipped folders and a map from each offered plug-in name to the caption its
// library entry shows. The checks compare captions, log lines, the plug-in manager's load record
// and chain, and the rows of the plug-ins dialog against one another. The record, the log and the
// dialog must therefore agree entry by entry.
class Library : public PluginHostTest {
protected:
    // Copies the program's own plug-in folder `name`, every file of it, as an installer would.
    void installShipped(const std::string& name)
    {
        // A fresh program folder may have no plug-ins directory yet; create_directories also
        // accepts one that an earlier call already made.
        std::filesystem::create_directories(program.folder() / "plug-ins");
        // No overwrite option is given, so copying the same name twice into one program folder
        // raises a filesystem error; each shipped name is installed once per test.
        std::filesystem::copy(std::filesystem::path(PROGRAM_PLUGINS_DIR) / name, program.folder() / "plug-ins" / name,
                              std::filesystem::copy_options::recursive);
    }

    // Every offered plug-in's caption, by the plug-in's name.
    std::map<QString, QString> captions() const
    {
        std::map<QString, QString> shown;
        const QStringList& offered = window->pluginManager().AvailablePlugins();
        // The library's entries are numbered from 1 while AvailablePlugins is indexed from 0, so
        // entry n shows offered[n - 1]; with three plug-ins, entries 1 to 3 match indexes 0 to 2.
        for (int n = 1; n <= offered.size(); ++n)
            shown[offered[n - 1]] = window->Label4->element(n)->text();
        return shown;
    }
};

}  // namespace

TEST_F(Library, TheShippedPluginsAreOfferedUnderTheirChineseNamesAndMadeByTheirOwn)
{
    // The folders are copied before start(), because the host reads the plug-ins directory when it
    // starts.
    for (const char* name : {"Glow", "Stroke", "DropShadow"})
        installShipped(name);
    start();

    // Glow's expected caption is its own folder name, while Stroke and DropShadow are expected
    // under their Chinese captions.
    const std::map<QString, QString> expected = {
        {QStringLiteral("Glow"), QStringLiteral("Glow")},
        {QStringLiteral("Stroke"), QStringLiteral("描边")},
        {QStringLiteral("DropShadow"), QStringLiteral("投影")}};
    EXPECT_EQ(captions(), expected);
    // The log and everything a chain file holds keep the plug-in's own name.
    const std::vector<std::string> log = program.logLines();
    for (const char* name : {"Glow", "Stroke", "DropShadow"})
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("插件(") + name + ")加载成功！"), log.end()) << name;

    // A click on the caption 投影 makes a DropShadow link, once a folder is listed.
    listInput({{"a.png", texture(20, 20, 5, Qt::red)}});
    // indexOf is zero-based and the entries start at 1, hence the + 1.
    const int entry = static_cast<int>(plugins().AvailablePlugins().indexOf(QStringLiteral("DropShadow"))) + 1;
    click(window->Label4->element(entry));
    ASSERT_EQ(plugins().Plugins()->count(), 1) << program.logLines().back();
    // The Plugins collection is read from index 1 here, while the chain's links vector on the next
    // line is indexed from 0.
    EXPECT_EQ(plugins().Plugins()->item(1).get("Name").toString(), "DropShadow");
    EXPECT_EQ(plugins().currentChain().links.at(0).plugin, "DropShadow");
}

TEST_F(Library, ACaptionFileGivesTheFirstLineOrElseTheFolderName)
{
    const std::filesystem::path folder = program.folder() / "plug-ins" / "Same";
    struct Case {
        const char* what;
        std::string content;
        QString caption;
    };
    // Each case overwrites the same caption file. The first line, trimmed of surrounding blanks
    // and of the CR of a CRLF ending, becomes the caption. A file whose first line is blank, or
    // one that is empty, falls back to the folder name passed in.
    const Case cases[] = {
        {"one line", "同样\n", QStringLiteral("同样")},
        {"no line break, blanks around", "  同样 ", QStringLiteral("同样")},
        {"the first of several lines", "同样\r\nsecond line\n", QStringLiteral("同样")},
        {"only blanks", " \n", QStringLiteral("Same")},
        {"empty", "", QStringLiteral("Same")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder / "Same.caption", c.content);
        EXPECT_EQ(PluginCaption(folder, QStringLiteral("Same")), c.caption);
    }
    // With the file gone altogether, PluginCaption still answers with the folder name.
    std::filesystem::remove(folder / "Same.caption");
    EXPECT_EQ(PluginCaption(folder, QStringLiteral("Same")), QStringLiteral("Same"));
}

TEST_F(Library, ABrokenCaptionFileIsLoggedAndThePluginKeepsItsFolderName)
{
    struct Case {
        const char* plugin;
        std::function<void(const std::filesystem::path& file)> make;
        std::string reason;
    };
    // There are three ways a caption file can be unusable: bytes the host reports as not UTF-8, a
    // directory standing where the file should be (its reason is the system's text for EISDIR),
    // and a single 300-character line that is reported as too long.
    const Case cases[] = {
        {"Grow", [](const std::filesystem::path& file) { writeFile(file, "\xC3\x28\n"); }, "不是UTF-8文本"},
        {"Same", [](const std::filesystem::path& file) { std::filesystem::create_directories(file); },
         base::systemErrorText(EISDIR)},
        {"Broken", [](const std::filesystem::path& file) { writeFile(file, std::string(300, 'x')); }, "第一行太长"},
    };
    for (const Case& c : cases) {
        installTestPlugin(program.folder(), c.plugin);
        // The caption path is always <plug-ins>/<name>/<name>.caption; the same path is rebuilt
        // below to find its log line.
        c.make(program.folder() / "plug-ins" / c.plugin / (std::string(c.plugin) + ".caption"));
    }
    start();

    const std::vector<std::string> log = program.logLines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const QString name = QString::fromUtf8(c.plugin);
        // captions() builds a fresh map on each call, and operator[] inserts an empty caption for
        // an absent name, so a plug-in that was not offered shows up as a mismatch.
        EXPECT_EQ(captions()[name], name);
        const std::string file = (program.folder() / "plug-ins" / c.plugin / (std::string(c.plugin) + ".caption")).string();
        // A line counts only if it names both the full caption path and the expected reason, so a
        // reason logged for another plug-in's file does not satisfy this case.
        const auto said = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(file) != std::string::npos && line.find(c.reason) != std::string::npos;
        });
        EXPECT_NE(said, log.end()) << c.reason;
        // A broken caption is no load failure: the plug-in still logs its success line.
        EXPECT_NE(std::find(log.begin(), log.end(), "插件(" + std::string(c.plugin) + ")加载成功！"), log.end());
    }
}

TEST_F(Library, EveryFolderIsRecordedWithItsStateAndTheLoggedReasonAndShownOnRequest)
{
    const std::filesystem::path folder = program.folder() / "plug-ins";
    installTestPlugin(program.folder(), "Grow");
    installTestPlugin(program.folder(), "NoControl");           // its control library is missing
    installTestPlugin(program.folder(), "Same");
    std::filesystem::remove(folder / "Same" / "Same.bmp");       // registers, but has no icon
    // A file named like a plug-in library that holds plain text.
    writeFile(folder / "Junk" / "Junk.dll", "not a library");
    start();

    // Each failure's reason is the log line just before the plug-in's 加载失败.
    const std::vector<std::string> log = program.logLines();
    const auto loggedReason = [&](const QString& name) {
        const auto failed = std::find(log.begin(), log.end(), "插件(" + name.toStdString() + ")加载失败！");
        // Yields an empty string when there is no failure line, or when the failure line comes
        // first, so the comparison below fails instead of reading before the start of the log.
        return failed == log.end() || failed == log.begin() ? std::string() : *(failed - 1);
    };
    const std::vector<PluginLoad>& record = plugins().LoadRecord();
    ASSERT_EQ(record.size(), 4u);
    std::map<QString, const PluginLoad*> byName;
    for (const PluginLoad& load : record)
        byName[load.name] = &load;
    // Four records with four distinct names: each folder, including the one that is no plug-in,
    // appears exactly once.
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_TRUE(byName.at(QStringLiteral("Grow"))->loaded);
    EXPECT_TRUE(byName.at(QStringLiteral("Grow"))->reason.isEmpty());
    const std::map<QString, std::string> expectedIn = {
        {QStringLiteral("NoControl"), "NoControlcontrol.ocx注册失败：无法加载"},
        {QStringLiteral("Same"), "Same.bmp"},
        {QStringLiteral("Junk"), "Junk.dll注册失败：无法加载"}};
    for (const auto& [name, fragment] : expectedIn) {
        SCOPED_TRACE(name.toStdString());
        const PluginLoad& load = *byName.at(name);
        EXPECT_FALSE(load.loaded);
        // The whole reason must equal the logged line; the fragments below check only part of its
        // text.
        EXPECT_EQ(load.reason.toStdString(), loggedReason(name));
        EXPECT_NE(load.reason.toStdString().find(fragment), std::string::npos) << load.reason.toStdString();
    }

    // 帮助 → 插件… lists them in the same order, one row each.
    auto* menuItem = window->findChild<QAction*>(QStringLiteral("mnuPlugins"));
    ASSERT_NE(menuItem, nullptr);
    std::vector<std::vector<QString>> rows;
    QString title;
    {
        // The callback runs while the dialog is shown, so the title and rows are copied out at
        // that point. The watch lives in its own block and stops watching once the menu item has
        // been handled.
        ModalWindowWatch watch([&](QWidget& shown) {
            title = shown.windowTitle();
            const auto* table = shown.findChild<QTableWidget*>(QStringLiteral("tblPlugins"));
            ASSERT_NE(table, nullptr);
            for (int row = 0; row < table->rowCount(); ++row)
                rows.push_back({table->item(row, 0)->text(), table->item(row, 1)->text(), table->item(row, 2)->text()});
        });
        menuItem->trigger();
        // Fails the test if triggering the item showed no modal window at all.
        EXPECT_TRUE(watch.seen());
    }
    EXPECT_EQ(title, QStringLiteral("插件"));
    ASSERT_EQ(rows.size(), record.size());
    // Rows follow the record's order, not the sorted order of byName.
    for (std::size_t n = 0; n < rows.size(); ++n) {
        EXPECT_EQ(rows[n][0], record[n].name);
        EXPECT_EQ(rows[n][1], record[n].loaded ? QStringLiteral("已加载") : QStringLiteral("加载失败"));
        EXPECT_EQ(rows[n][2], record[n].reason);
    }
}

TEST_F(Library, ACaptionIsShownAsWrittenNotAsMarkup)
{
    installTestPlugin(program.folder(), "Same");
    writeFile(program.folder() / "plug-ins" / "Same" / "Same.caption", "<b>同样</b>\n");
    start();
    const QLabel* caption = window->Label4->element(1);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("<b>同样</b>"));
    // The format is checked as well as the text: a label in rich or automatic format could hold
    // the same string yet render the tags as bold.
    EXPECT_EQ(caption->textFormat(), Qt::PlainText);
}

// A saved chain of the kit's plug-ins comes back into the window with its values.
TEST_F(Library, AChainOfStrokeAndDropShadowOpensWithItsValues)
{
    for (const char* name : {"Stroke", "DropShadow"})
        installShipped(name);
    start();
    // Values are written as std::int32_t, including a zero Color and the negative Angle of the
    // shadow, and the reopened chain must reproduce them exactly.
    const batch::Link stroke{"Stroke", "StrokePlugin.Stroke",
                             {{"Color", std::int32_t{0x102030}}, {"Size", std::int32_t{7}}, {"Opacity", std::int32_t{40}},
                              {"Position", std::int32_t{2}}}};
    const batch::Link shadow{"DropShadow", "DropShadowPlugin.DropShadow",
                             {{"Color", std::int32_t{0}}, {"Opacity", std::int32_t{60}}, {"Angle", std::int32_t{-45}},
                              {"Distance", std::int32_t{12}}, {"Spread", std::int32_t{10}}, {"Size", std::int32_t{3}}}};
    const std::filesystem::path file = program.folder() / "two.json";
    batch::writeChainFile(QString::fromStdString(file.string()), batch::Chain{{stroke, shadow}});

    // If the chain does not open, the last log line is printed.
    ASSERT_TRUE(plugins().OpenChain(QString::fromStdString(file.string()))) << program.logLines().back();
    const batch::Chain shown = plugins().currentChain();
    ASSERT_EQ(shown.links.size(), 2u);
    // Whole parameter sets are compared, so any value dropped, added or changed on the way through
    // the window fails the test.
    EXPECT_EQ(shown.links[0].parameters, stroke.parameters);
    EXPECT_EQ(shown.links[1].parameters, shadow.parameters);
}

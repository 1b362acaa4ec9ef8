// Start-up and shut-down of the main window: the log file across runs, the window's controls,
// start-up failures and the place of the plug-in scan.

#include "support/test_program.h"

#include "shell/twips.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

// The separator line of 58 hyphens that follows the banner, both in log.log and in List1.
const std::string hyphens(58, '-');
const std::string checkPassed = "PHOTOSHOP检测顺利通过！";
// In log.log both engine messages follow the separator; on screen only checkPassed stays, in the
// row where instanceCreated stood.
const std::string instanceCreated = "创建PHOTOSHOP实例成功，正在检测PHOTOSHOP版本...";

// Copies each row's text in row order as std::string, so that gtest prints whole entries when a
// comparison fails.
std::vector<std::string> listEntries(const QListWidget& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.count(); ++i)
        entries.push_back(list.item(i)->text().toStdString());
    return entries;
}

// Accepts "Texmill @ " plus date and time. Month (1–12) and day (1–31) have no leading zero, the
// hour has one or two digits, and minutes and seconds always have two.
bool isBanner(const std::string& line)
{
    // Static, so the pattern is compiled once and reused by every call.
    static const QRegularExpression banner(
        QStringLiteral("^Texmill @ \\d{4}/([1-9]|1[0-2])/([1-9]|[12]\\d|3[01]) ([1-9]?\\d):[0-5]\\d:[0-5]\\d$"));
    return banner.match(QString::fromStdString(line)).hasMatch();
}

}  // namespace

// Both runs share one TestProgram, so they write to the same log.log. Each run writes five lines
// (banner, separator, the two engine messages, an empty line), giving ten lines, with the second
// run starting at index 5.
TEST(Startup, EachRunAppendsItsShareOfTheLogAndKeepsEarlierRuns)
{
    TestProgram program;
    for (int run = 0; run < 2; ++run) {
        auto window = program.startWindow();
        // Only three entries on screen, because the check result replaces its announcement.
        EXPECT_EQ(listEntries(*window->List1).size(), 3u);
        // The newest row is the current one, which keeps the list at its latest entry.
        EXPECT_EQ(window->List1->currentRow(), window->List1->count() - 1);
        window->close();
        // Closing leaves an empty row last, matching the empty line that ends each run's share of
        // the log.
        EXPECT_EQ(window->List1->item(window->List1->count() - 1)->text(), QString());
    }
    // endProcess only records exit codes, so each close adds a 0 and the test process keeps
    // running for the second run.
    EXPECT_EQ(program.exitCodes, (std::vector<int>{0, 0}));

    const std::vector<std::string> lines = program.logLines();
    ASSERT_EQ(lines.size(), 10u);
    // Offsets 0 and 5 are the first lines of the first and second run.
    for (std::size_t run : {0u, 5u}) {
        EXPECT_TRUE(isBanner(lines[run])) << lines[run];
        EXPECT_EQ(lines[run + 1], hyphens);
        EXPECT_EQ(lines[run + 2], instanceCreated);
        EXPECT_EQ(lines[run + 3], checkPassed);
        EXPECT_EQ(lines[run + 4], "");
    }
}

TEST(Startup, OnScreenTheCheckResultTakesThePlaceOfItsAnnouncement)
{
    TestProgram program;
    auto window = program.startWindow();
    const auto entries = listEntries(*window->List1);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(isBanner(entries[0])) << entries[0];
    EXPECT_EQ(entries[1], hyphens);
    EXPECT_EQ(entries[2], checkPassed);
    // The Application object is created through the registered engine classes; its Name property
    // is the "fake engine" value the engine library returns.
    EXPECT_TRUE(window->PhotoshopApp().isObject());
    EXPECT_EQ(window->PhotoshopApp().get("Name").toString(), "fake engine");
    // A healthy start opens no message box at all.
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST(Startup, FailuresBeforeTheScanAreShownWithTheirNumberFileAndReasonAndEndTheProgram)
{
    // breakIt damages a fresh program folder before load. number must appear in the message.
    // logCreated says whether log.log exists afterwards.
    struct Case {
        const char* what;
        std::function<void(const TestProgram&)> breakIt;
        int number;
        bool logCreated;
        std::string file;    // within the program folder, named in the message
        QString reason;      // in the message too, where the system gives one
    };
    const Case cases[] = {
        {"harvix logo missing", [](const TestProgram& p) { std::filesystem::remove(p.folder() / "logo/harvix.jpg"); },
         53, false, "logo/harvix.jpg", {}},
        {"vidi logo missing", [](const TestProgram& p) { std::filesystem::remove(p.folder() / "logo/vidi.jpg"); }, 53,
         false, "logo/vidi.jpg", {}},
        {"logo not a picture", [](const TestProgram& p) { writeFile(p.folder() / "logo/vidi.jpg", "not a jpeg"); },
         481, false, "logo/vidi.jpg", {}},
        {"log file cannot be opened",
         [](const TestProgram& p) { std::filesystem::create_directory(p.logPath()); }, 75, true, "log.log",
         QStringLiteral("这是一个文件夹")},
        {"log file on a full device",
         [](const TestProgram& p) { std::filesystem::create_symlink("/dev/full", p.logPath()); }, 57, true, "log.log",
         QStringLiteral("磁盘空间不足")},
    };
    // A new TestProgram for each case, so one case's damage never reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProgram program;
        // The engine is registered, so the damage is the only thing that can make load fail.
        TestProgram::registerEngineClasses({ApplicationClass, PngSaveOptionsClass});
        c.breakIt(program);
        bool scanned = false;
        // The scan only records that it ran, so the test can prove a failure stops the program
        // before the scan.
        auto window = program.makeWindow([&](frmMain&) { scanned = true; });
        // load reports failure as false once it has ended the program.
        EXPECT_FALSE(window->load());

        EXPECT_EQ(program.exitCodes, std::vector<int>{1});
        // symlink_status, so the link to /dev/full counts as existing without being followed. The
        // logo cases leave no log, which shows the logos are read before log.log is opened.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(program.logPath())), c.logCreated);
        EXPECT_FALSE(window->PhotoshopApp().isObject());
        EXPECT_FALSE(scanned);
        ASSERT_EQ(program.dialogs.messages.size(), 1u);
        const auto& message = program.dialogs.messages[0];
        // The number is looked for as text anywhere in the message.
        EXPECT_TRUE(message.text.contains(QString::number(c.number))) << message.text.toStdString();
        // The message must name the full path under the program folder, not just the relative
        // name.
        EXPECT_TRUE(message.text.contains(QString::fromStdString((program.folder() / c.file).string())))
            << message.text.toStdString();
        EXPECT_TRUE(message.text.contains(c.reason)) << message.text.toStdString();
        EXPECT_EQ(message.title, QStringLiteral("Texmill"));
        EXPECT_EQ(message.icon, automation::Dialogs::Icon::Critical);
    }
}

// A scan that ends the program must stop start-up before the engine is reached.
TEST(Startup, ThePluginScanRunsAfterTheBannerAndMayEndTheProgram)
{
    TestProgram program;
    TestProgram::registerEngineClasses({ApplicationClass, PngSaveOptionsClass});
    int entriesWhenScanned = -1;
    // A scan that ends the program, as a failed scan does.
    auto window = program.makeWindow([&](frmMain& w) {
        entriesWhenScanned = w.List1->count();
        // Ending from inside the scan makes load return false.
        w.endProgramNow(1);
    });
    EXPECT_FALSE(window->load());
    // Two entries, banner and separator, so the scan runs after those and before the engine check
    // writes anything.
    EXPECT_EQ(entriesWhenScanned, 2);
    EXPECT_EQ(program.exitCodes, std::vector<int>{1});
    EXPECT_FALSE(window->PhotoshopApp().isObject());
    // log.log holds only the banner and the separator.
    EXPECT_EQ(program.logLines().size(), 2u);  // the engine was never asked for
}

TEST(MainWindow, EveryControlHasItsNameCaptionAndContainer)
{
    TestProgram program;
    auto window = program.startWindow();
    struct Expected {
        const char* name;
        QString caption;
        QWidget* container;
    };
    QWidget* client = window->centralWidget();
    // The children of Frame1 and Frame2 sit on each frame's surface(), while Frame3's children sit
    // on Frame3 itself.
    QWidget* frame1 = window->Frame1->surface();
    QWidget* frame2 = window->Frame2->surface();
    // Label5 to Label8 belong to PluginPanel's template element, not to the panel.
    QWidget* sourcePanel = window->PluginPanel->templateElement();
    const Expected controls[] = {
        {"Picture1", {}, client},
        {"Picture2", {}, client},
        {"Label1", "输入文件夹:", client},
        {"Text1", "", client},
        {"Command2", "…", client},
        {"Command1", "打开", client},
        {"Label2", "输出文件夹:", client},
        {"Text2", "", client},
        {"Command3", "…", client},
        {"Frame3", "文件列表", client},
        {"Label3", "文件数量:", window->Frame3},
        {"List2", {}, window->Frame3},
        {"Frame2", "插件库", client},
        {"picPlugins", {}, frame2},
        {"Label4", "Label4", frame2},
        {"Frame1", "效果", client},
        {"PluginPanel", {}, frame1},
        {"Label5", "文件名:", sourcePanel},
        {"Label6", "文件大小:", sourcePanel},
        {"Label7", "创建时间:", sourcePanel},
        {"Label8", "修改时间:", sourcePanel},
        {"upward", "上移", frame1},
        {"confirm", "确认", frame1},
        {"delete", "删除", frame1},
        {"downward", "下移", frame1},
        {"List1", {}, client},
        {"StatusBar1", {}, client},
    };
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.name);
        // Found by objectName anywhere below the window; ASSERT stops this entry if the name is
        // missing.
        auto* control = window->findChild<QWidget*>(QString::fromUtf8(e.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), e.container);
        EXPECT_TRUE(control->accessibleDescription().startsWith(QString::fromUtf8(e.name)));
        QString caption;
        // The caption is read by widget type: label text, button text, group box title or line
        // edit text. Any other type leaves it as a null QString, as the entries with {} expect.
        if (auto* label = qobject_cast<QLabel*>(control))
            caption = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(control))
            caption = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(control))
            caption = frame->title();
        else if (auto* text = qobject_cast<QLineEdit*>(control))
            caption = text->text();
        EXPECT_EQ(caption, e.caption);
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Texmill"));
    EXPECT_EQ(window->mnuFile->title(), QStringLiteral("文件(&F)"));
    // The chain's file commands and quitting, with their shortcuts.
    QStringList menu;
    // Separators are skipped; each item becomes its text, a space and its shortcut.
    for (const QAction* action : window->mnuFile->actions())
        if (!action->isSeparator())
            menu.append(action->text() + " " + action->shortcut().toString());
    EXPECT_EQ(menu, (QStringList{QStringLiteral("打开链(&O)... Ctrl+O"), QStringLiteral("保存链(&S)... Ctrl+S"),
                                 QStringLiteral("退出(&X) Ctrl+Q")}));
    // At 15 twips per pixel, 13875 / 15 = 925 and 10200 / 15 = 680.
    EXPECT_EQ(window->centralWidget()->size(), QSize(925, 680));  // 13875 x 10200 twips
    // Both logos drawn into the program folder are loaded into the two pictures.
    EXPECT_FALSE(window->Picture1->picture().isNull());
    EXPECT_FALSE(window->Picture2->picture().isNull());
}

TEST(MainWindow, TemplatesStandWhereTheLayoutPutsThemAndNeverReact)
{
    TestProgram program;
    auto window = program.startWindow();
    struct Expected {
        QWidget* control;
        // Compared in twips through controlGeometry, as the layout states positions.
        Twips geometry;
        bool shown;
        bool enabled;
    };
    // The picPlugins and Label4 templates are hidden and disabled. The PluginPanel template is
    // shown and enabled, and the four buttons are shown but disabled.
    const Expected templates[] = {
        {window->picPlugins->templateElement(), {240, 360, 775, 775}, false, false},
        {window->Label4->templateElement(), {1200, 600, 540, 180}, false, false},
        {window->PluginPanel->templateElement(), {120, 240, 7815, 1215}, true, true},
        {window->upward->templateElement(), {7920, 240, 1455, 255}, true, false},
        {window->confirm->templateElement(), {7920, 480, 1455, 495}, true, false},
        {window->delete_->templateElement(), {7920, 960, 1455, 255}, true, false},
        {window->downward->templateElement(), {7920, 1200, 1455, 255}, true, false},
    };
    for (const Expected& t : templates) {
        SCOPED_TRACE(t.control->objectName().toStdString());
        EXPECT_EQ(controlGeometry(t.control), t.geometry);
        EXPECT_EQ(t.control->isVisible(), t.shown);
        // Inert: hidden, or disabled (the library's templates are both, Frame2 being disabled).
        EXPECT_EQ(t.control->isEnabled(), t.enabled);
    }
    // Frame heights in twips, as the layout sets them.
    EXPECT_EQ(controlGeometry(window->Frame2).height, 2660);
    EXPECT_EQ(controlGeometry(window->Frame1).height, 6375);
    EXPECT_FALSE(window->Frame2->isEnabled());
}

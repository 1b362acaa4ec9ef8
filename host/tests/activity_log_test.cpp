// The activity log (the file and the on-screen list) and the text of an error.

#include "support/test_program.h"

#include "shell/common.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "automation/testing/error_of.h"
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

using namespace texmill;
using namespace texmill::testing;
using automation::testing::errorOf;

TEST(AppendLog, ReplacingChangesTheScreenOnlyWhileTheFileKeepsBothLines)
{
    TestProgram program;
    auto window = program.startWindow();
    QListWidget& list = *window->List1;
    const std::size_t linesBefore = program.logLines().size();

    Common::AppendLog(*window, QStringLiteral("正在处理 a.png"), false);
    const int count = list.count();
    Common::AppendLog(*window, QStringLiteral("已完成 a.png"), true);
    EXPECT_EQ(list.count(), count);
    EXPECT_EQ(list.item(count - 1)->text(), QStringLiteral("已完成 a.png"));
    EXPECT_EQ(list.item(count - 2)->text(), QStringLiteral("PHOTOSHOP检测顺利通过！"));
    EXPECT_EQ(list.currentRow(), count - 1);

    Common::AppendLog(*window, QString(), false);
    EXPECT_EQ(list.count(), count + 1);
    EXPECT_EQ(list.currentRow(), count);
    EXPECT_EQ(list.currentItem()->text(), QString());

    const std::vector<std::string> lines = program.logLines();
    ASSERT_EQ(lines.size(), linesBefore + 3);
    EXPECT_EQ(lines[linesBefore], "正在处理 a.png");
    EXPECT_EQ(lines[linesBefore + 1], "已完成 a.png");
    EXPECT_EQ(lines[linesBefore + 2], "");
}

// A line logged by another event while a step runs (the window answers clicks between the files
// of a batch) is no announcement of the step: the step's next line comes after it, and then
// replaces itself again.
TEST(AppendLog, AReplacingLineLeavesALineThatAnotherEventLoggedMeanwhile)
{
    TestProgram program;
    auto window = program.startWindow();
    QListWidget& list = *window->List1;
    const auto newest = [&](int back) { return list.item(list.count() - 1 - back)->text(); };

    Common::AppendLog(*window, QStringLiteral("正在准备..."), false);
    Common::AppendLog(*window, QStringLiteral("a.png 0/3"), true);
    EXPECT_EQ(newest(0), QStringLiteral("a.png 0/3"));
    EXPECT_EQ(newest(1), QStringLiteral("PHOTOSHOP检测顺利通过！"));

    // Meanwhile the user opens a folder that is not there.
    window->Text1->setText(QStringLiteral("/nonexistent"));
    QTest::mouseClick(window->Command1, Qt::LeftButton);
    EXPECT_EQ(newest(0), QStringLiteral("无效的输入文件夹路径！"));

    Common::AppendLog(*window, QStringLiteral("b.png 1/3"), true);
    Common::AppendLog(*window, QStringLiteral("c.png 2/3"), true);
    EXPECT_EQ(newest(0), QStringLiteral("c.png 2/3"));
    EXPECT_EQ(newest(1), QStringLiteral("无效的输入文件夹路径！"));
    EXPECT_EQ(newest(2), QStringLiteral("a.png 0/3"));
    EXPECT_EQ(list.currentRow(), list.count() - 1);
    EXPECT_EQ(program.logLines().size(), 9u);  // the file keeps every line
}

TEST(AppendLog, RefusedCallsRaiseAndWriteNothing)
{
    TestProgram program;
    auto window = program.startWindow();
    window->List1->clear();
    const std::string before = readFile(program.logPath());
    EXPECT_EQ(errorOf([&] { Common::AppendLog(*window, QStringLiteral("x"), true); }),
              automation::SubscriptOutOfRange);
    EXPECT_EQ(readFile(program.logPath()), before);
    EXPECT_EQ(window->List1->count(), 0);

    auto unopened = program.makeWindow();  // not loaded: its log file is not open
    EXPECT_EQ(errorOf([&] { Common::AppendLog(*unopened, QStringLiteral("x"), false); }),
              automation::BadFileNameOrNumber);
    EXPECT_EQ(unopened->List1->count(), 0);
}

TEST(AppendLog, TheScreenKeepsTheNewest32767LinesAndTheFileKeepsAll)
{
    TestProgram program;
    auto window = program.startWindow();
    QListWidget& list = *window->List1;
    const std::size_t linesBefore = program.logLines().size();
    const int logged = Common::MaxLogEntries + 5;
    for (int i = 0; i < logged; ++i)
        Common::AppendLog(*window, QString::number(i), false);

    EXPECT_EQ(list.count(), Common::MaxLogEntries);
    // The start-up lines went first, then the oldest numbers.
    EXPECT_EQ(list.item(0)->text(), QString::number(logged - Common::MaxLogEntries));
    EXPECT_EQ(list.currentItem()->text(), QString::number(logged - 1));
    EXPECT_EQ(list.currentRow(), Common::MaxLogEntries - 1);
    QApplication::processEvents();  // the view follows the newest line once the loop turns
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualItemRect(list.currentItem())));

    Common::AppendLog(*window, QStringLiteral("last"), true);
    EXPECT_EQ(list.count(), Common::MaxLogEntries);
    EXPECT_EQ(list.currentItem()->text(), QStringLiteral("last"));

    const std::vector<std::string> lines = program.logLines();
    ASSERT_EQ(lines.size(), linesBefore + static_cast<std::size_t>(logged) + 1);
    EXPECT_EQ(lines[linesBefore], "0");
    EXPECT_EQ(lines.back(), "last");
}

// A full device takes no line: the line is shown all the same, and the error names the log
// file, the reason and the line, so that a failure being logged is not lost with it.
TEST(AppendLog, ALineTheFileCannotTakeIsShownAndNamedInTheError)
{
    TestProgram program;
    auto window = program.startWindow();
    const std::filesystem::path full = program.folder() / "full.log";
    std::filesystem::create_symlink("/dev/full", full);
    window->logFile().open(full);

    const QString report = QStringLiteral("a.png处理失败，批量修改已中止。");
    try {
        Common::AppendLog(*window, report, false);
        ADD_FAILURE() << "logged to a full device";
    } catch (const automation::Error& error) {
        EXPECT_EQ(error.number(), automation::DeviceIoError);
        const QString description = QString::fromStdString(error.description());
        EXPECT_TRUE(description.contains(QString::fromStdString(full.string()))) << error.description();
        EXPECT_TRUE(description.contains(QStringLiteral("磁盘空间不足"))) << error.description();
        EXPECT_TRUE(description.contains(report)) << error.description();
    }
    EXPECT_EQ(window->List1->currentItem()->text(), report);

    // Through the window: the box that a failed event shows says what could not be logged.
    window->Text1->setText(QStringLiteral("/nonexistent"));
    QTest::mouseClick(window->Command1, Qt::LeftButton);
    ASSERT_EQ(program.dialogs.messages.size(), 1u);
    const QString box = program.dialogs.messages[0].text;
    EXPECT_TRUE(box.startsWith(QStringLiteral("错误57发生 ["))) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromStdString(full.string()))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("无效的输入文件夹路径！"))) << box.toStdString();
}

// A write cut short (here by the file size limit, which binds the superuser too) leaves no part
// of the line: the file ends with the last whole line, and the next line follows it cleanly.
TEST(AppendLog, ALineCutShortIsTakenBackWhole)
{
    TestProgram program;
    auto window = program.startWindow();
    const auto size = std::filesystem::file_size(program.logPath());

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(size) + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto error = automation::testing::errorOf(
        [&] { Common::AppendLog(*window, QString(40, QLatin1Char('x')), false); });
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error, automation::DeviceIoError);
    EXPECT_EQ(std::filesystem::file_size(program.logPath()), size);
    Common::AppendLog(*window, QStringLiteral("下一行"), false);
    const std::vector<std::string> lines = program.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "下一行");
}

TEST(DescribeError, RunsThePartsTogetherWithTheNumberAsPlainDecimal)
{
    struct Case {
        std::int32_t number;
        std::string description;
        std::string source;
        QString expected;
    };
    const Case cases[] = {
        // The runtime raises without a source: the program's own name stands there.
        {0, "", "", QStringLiteral("错误0发生 [] 在Texmill中")},
        {-2147467259, "未指定的错误", "Photoshop", QStringLiteral("错误-2147467259发生 [未指定的错误] 在Photoshop中")},
        {INT32_MIN, "x", "y", QStringLiteral("错误-2147483648发生 [x] 在y中")},
        {1234567, "  空格 ", "GlowPlugin.Glow", QStringLiteral("错误1234567发生 [  空格 ] 在GlowPlugin.Glow中")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Common::DescribeError(automation::Error(c.number, c.description, c.source)), c.expected);
}

// The activity log (the file and the on-screen list) and the text of an error.

#include "support/test_program.h"

#include "shell/common.h"

#include <QListWidget>

#include "automation/testing/error_of.h"
#include <gtest/gtest.h>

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

    Common::AppendLog(*window, QStringLiteral("last"), true);
    EXPECT_EQ(list.count(), Common::MaxLogEntries);
    EXPECT_EQ(list.currentItem()->text(), QStringLiteral("last"));

    const std::vector<std::string> lines = program.logLines();
    ASSERT_EQ(lines.size(), linesBefore + static_cast<std::size_t>(logged) + 1);
    EXPECT_EQ(lines[linesBefore], "0");
    EXPECT_EQ(lines.back(), "last");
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
        {0, "", "", QStringLiteral("错误0发生 [] 在中")},
        {-2147467259, "未指定的错误", "Photoshop", QStringLiteral("错误-2147467259发生 [未指定的错误] 在Photoshop中")},
        {INT32_MIN, "x", "y", QStringLiteral("错误-2147483648发生 [x] 在y中")},
        {1234567, "  空格 ", "GlowPlugin.Glow", QStringLiteral("错误1234567发生 [  空格 ] 在GlowPlugin.Glow中")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Common::DescribeError(automation::Error(c.number, c.description, c.source)), c.expected);
}

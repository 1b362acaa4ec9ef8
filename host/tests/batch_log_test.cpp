// The activity log while a batch runs: lines that the user's clicks log meanwhile stay on
// screen, and when the log file fails, the failure that stopped the run still reaches the user
// and the file keeps whole lines only.

#include "support/plugin_host.h"

#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

const char* const preparing = "正在准备...";

// Lets the log file grow by `bytes` at most while it lives (the file size limit binds the
// superuser too); a write beyond that is cut short instead of ending the process.
class FileSizeLimit {
public:
    FileSizeLimit(const std::filesystem::path& file, std::uintmax_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(file) + bytes);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace

TEST_F(PluginHostTest, ALogThatFillsUpDuringARunStillShowsWhyTheRunStopped)
{
    installTestPlugin(program.folder(), "Broken");
    start();
    listInput({{"a.png", texture(20, 20, 5, Qt::red)}});
    chooseOutput();
    pick(1);

    {
        // Room for the run's first line only: the report of the link's failure finds the log full.
        const FileSizeLimit limit(program.logPath(), std::strlen(preparing) + 2);
        program.dialogs.answers = {automation::Dialogs::Answer::Yes};
        click(window->confirm->element(1));
    }

    ASSERT_FALSE(program.dialogs.messages.empty());
    const QString box = program.dialogs.messages.back().text;
    EXPECT_TRUE(box.contains(QStringLiteral("a.png处理失败，批量修改已中止。"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("测试插件按设计失败"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromStdString(program.logPath().string()))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("文件太大"))) << box.toStdString();
    EXPECT_TRUE(window->List1->currentItem()->text().startsWith(QStringLiteral("a.png处理失败")));
    EXPECT_EQ(program.logLines().back(), preparing);  // and no part of the report after it
}

TEST_F(PluginHostTest, TheProgressLineLeavesANoticeLoggedBetweenTheFiles)
{
    installTestPlugin(program.folder(), "Grow");
    start();
    listInput({{"a.png", texture(20, 20, 5, Qt::red)}, {"b.png", texture(20, 20, 5, Qt::red)},
               {"c.png", texture(20, 20, 5, Qt::red)}});
    chooseOutput();
    pick(1);

    // Once the first file is done, the user selects it in the list while the run goes on; its
    // source has gone meanwhile, so the window logs that it cannot read its details.
    QListWidget& log = *window->List1;
    const QString savedTo = QStringLiteral("已经被储存到");
    QString firstDone;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &log, [&] {
        const QString newest = log.item(log.count() - 1)->text();
        if (!firstDone.isEmpty() || !newest.contains(savedTo))
            return;
        firstDone = newest.left(newest.indexOf(savedTo));
        std::filesystem::remove(input / firstDone.toStdString());
        // Another entry first: a click on the entry already selected changes nothing.
        const QListWidgetItem* entry = window->List2->findItems(firstDone, Qt::MatchExactly).first();
        const QListWidgetItem* other = window->List2->item(window->List2->row(entry) == 0 ? 1 : 0);
        for (const QListWidgetItem* clicked : {other, entry})
            click(window->List2->viewport(), window->List2->visualItemRect(clicked).center());
    });
    watch.start(0);
    program.dialogs.answers = {automation::Dialogs::Answer::Yes};
    click(window->confirm->element(1));

    ASSERT_FALSE(firstDone.isEmpty());
    const auto newest = [&](int back) { return log.item(log.count() - 1 - back)->text(); };
    EXPECT_EQ(newest(0), QStringLiteral("操作成功完成。"));
    EXPECT_TRUE(newest(1).endsWith(QStringLiteral("(2/3)"))) << newest(1).toStdString();
    EXPECT_EQ(newest(2), QStringLiteral("无法读取文件信息：") + QString::fromStdString((input / firstDone.toStdString()).string()));
    // Before the notice, the progress line as it stood then (a second file may have been done).
    EXPECT_TRUE(newest(3).endsWith(QStringLiteral("(0/3)")) || newest(3).endsWith(QStringLiteral("(1/3)")))
        << newest(3).toStdString();
}

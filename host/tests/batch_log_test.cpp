// The activity log failing while a batch runs: the failure that stopped the run still reaches
// the user, and the log file keeps whole lines only.

#include "support/plugin_host.h"

#include <QListWidget>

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

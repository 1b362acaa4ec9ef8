/*
 * Prints what happens during a run. Skipped files are printed only when verbose, and failures
 * always go to standard error. Successes appear either as a throttled line that rewrites itself,
 * on a terminal at normal verbosity, or as one line each otherwise, followed by a closing summary.
 * lineOpen_ records whether the rewriting line still needs a newline before anything else is
 * printed, and endLine supplies it.
 */
#include "progress_display.h"

#include <QString>

namespace cli {

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushed at once, so a carriage-return line shows immediately and does not mix out of order
    // with standard error.
    std::fflush(stream);
}

QString duration(double seconds)
{
    // Rounds to whole seconds, then splits into minutes and two-digit seconds: 125.6 gives 126,
    // shown as 2:06.
    const auto whole = static_cast<long long>(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
}

}  // namespace

ProgressDisplay::ProgressDisplay(int toRun, Verbosity verbosity, bool terminal)
    : toRun_(toRun), verbosity_(verbosity), terminal_(terminal)
{
    clock_.start();
}

void ProgressDisplay::skipped(const batch::FileRecord& file)
{
    if (verbosity_ != Verbosity::Verbose)
        return;
    endLine();
    print(stdout, QStringLiteral("跳过 %1（%2）\n").arg(file.source, file.reason));
}

void ProgressDisplay::finished(const batch::FileRecord& file)
{
    ++finished_;
    const bool ok = file.status == batch::FileStatus::Done;
    if (!ok) {
        ++failed_;
        endLine();
        // The engine's own errors name the file already; the others (a crash, the time limit, a
        // plug-in's refusal) get its name in front.
        const QString text = file.reason.contains(file.source) ? file.reason : file.source + QStringLiteral("：") + file.reason;
        print(stderr, QStringLiteral("texmill-batch: %1\n").arg(text));
    }
    if (verbosity_ == Verbosity::Quiet)
        return;
    if (terminal_ && verbosity_ == Verbosity::Normal) {
        redraw();
    } else if (ok) {
        print(stdout, QStringLiteral("[%1/%2] %3 → %4（%5 秒）\n")
                          .arg(finished_)
                          .arg(toRun_)
                          .arg(file.source, file.output)
                          .arg(file.seconds, 0, 'f', 2));
    }
}

void ProgressDisplay::redraw()
{
    // Redrawn at most every tenth of a second: thousands of small files must not flood the terminal.
    const qint64 now = clock_.elapsed();
    // The last file is always drawn, and so is the first, since lastDraw_ starts at -1; other
    // redraws wait 100 ms.
    if (finished_ < toRun_ && lastDraw_ >= 0 && now - lastDraw_ < 100)
        return;
    lastDraw_ = now;
    const double elapsed = seconds();
    const double rate = elapsed > 0 ? finished_ / elapsed : 0;
    // Time left is the files remaining over the average rate so far: 40 left at 8 per second shows
    // 0:05.
    const QString left = rate > 0 ? duration((toRun_ - finished_) / rate) : QStringLiteral("--:--");
    print(stdout, QStringLiteral("\r已处理 %1/%2，失败 %3，%4 张/秒，剩余 %5\x1b[K")
                      .arg(finished_)
                      .arg(toRun_)
                      .arg(failed_)
                      .arg(rate, 0, 'f', 1)
                      .arg(left));
    lineOpen_ = true;
}

void ProgressDisplay::endLine()
{
    if (lineOpen_)
        print(stdout, QStringLiteral("\n"));
    lineOpen_ = false;
}

void ProgressDisplay::close(const batch::Summary& summary, bool interrupted)
{
    endLine();
    // A quiet run prints its summary only when a file failed or the run was interrupted, and then
    // to standard error.
    if (verbosity_ == Verbosity::Quiet && summary.failed == 0 && !interrupted)
        return;
    QString line = QStringLiteral("完成 %1 个，跳过 %2 个，失败 %3 个").arg(summary.done).arg(summary.skipped).arg(summary.failed);
    if (summary.notRun > 0)
        line += QStringLiteral("，未处理 %1 个").arg(summary.notRun);
    line += QStringLiteral("，用时 %1 秒").arg(seconds(), 0, 'f', 1);
    if (interrupted)
        line += QStringLiteral("（已中断）");
    print(verbosity_ == Verbosity::Quiet ? stderr : stdout, line + '\n');
}

}  // namespace cli

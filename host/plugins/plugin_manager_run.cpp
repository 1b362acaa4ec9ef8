// The window's batch run: the questions before it, the run over the listed files in worker
// processes, its progress and its end.
#include "plugins/plugin_manager.h"

#include "shell/common.h"
#include "shell/frm_main.h"
#include "shell/source_files.h"

#include "batch/chain_runner.h"
#include "batch/journal.h"
#include "batch/plan.h"
#include "batch/worker_pool.h"

#include "automation/error.h"
#include "automation/widgets/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace texmill {

namespace {

const QString preparing = QStringLiteral("正在准备...");
const QString savedTo = QStringLiteral("已经被储存到");
const QString completed = QStringLiteral("操作成功完成。");
const QString batchAlreadyRunning = QStringLiteral("批量修改正在进行，请等它完成后再开始新的批量修改。");
// Each use puts the file's name before this text and the described error after it, as in report =
// name + fileFailed + reason, so the log line and the message box both start with the file that
// stopped the run.
const QString fileFailed = QStringLiteral("处理失败，批量修改已中止。");
// The pool's setup error text follows this directly, with no file name, when no worker could start
// (errorNumber 0).
const QString workersFailed = QStringLiteral("批量修改无法开始：");

const QString fileSkippedAfterFailure = QStringLiteral("处理失败，已跳过。");
const QString overwritesSources =
    QStringLiteral("输出文件夹就是输入文件夹：批量修改会用结果覆盖源文件，无法恢复。确定继续？");

// count is the number of listed files with at least one planned output already present, not the
// number of existing output files; with separate frames, one name can stand for several files.
QString existingOutputsQuestion(qsizetype count)
{
    return QStringLiteral("输出文件夹中已有%1个同名文件。覆盖这些文件（是），跳过已有的文件（否），还是取消批量修改（取消）?")
        .arg(count);
}

QString skippedExisting(qsizetype count)
{
    return QStringLiteral("已跳过输出文件夹中已有的%1个文件。").arg(count);
}

// done counts only files that were saved; failed files are counted apart and never included in
// done.
QString finishedWithFailures(int done, int failed)
{
    return QStringLiteral("批量修改完成：%1个文件成功，%2个文件失败。").arg(done).arg(failed);
}

// The summary of a run that went on after failures: what was done, skipped and failed, and why.
QString runSummary(int done, const QStringList& skippedNames, const QStringList& failures, double seconds)
{
    // The time shows one decimal: 12345 ms gives 12.345 seconds, shown as 12.3.
    QString text = QStringLiteral("批量修改结束。\n完成：%1个文件\n跳过：%2个文件\n失败：%3个文件\n用时：%4秒")
                       .arg(done)
                       .arg(skippedNames.size())
                       .arg(failures.size())
                       .arg(seconds, 0, 'f', 1);
    if (!skippedNames.isEmpty())
        text += QStringLiteral("\n\n跳过的文件（输出已存在）：\n") + skippedNames.join('\n');
    if (!failures.isEmpty())
        text += QStringLiteral("\n\n失败的文件：\n") + failures.join('\n');
    // Ends on a yes/no question; runBatch opens the output folder on Yes.
    return text + QStringLiteral("\n\n打开输出文件夹？");
}

bool sameFolder(const QString& first, const QString& second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    // canonicalFilePath is empty for a path that does not exist, so two missing folders would
    // compare equal. Resolving links is therefore done only when both folders exist; otherwise the
    // cleaned absolute paths are compared, so "out/../in" matches "in".
    if (a.exists() && b.exists())
        return a.canonicalFilePath() == b.canonicalFilePath();
    return QDir::cleanPath(a.absoluteFilePath()) == QDir::cleanPath(b.absoluteFilePath());
}

QString cancelledAfter(int done, int total)
{
    return QStringLiteral("批量修改已取消：已完成%1个文件，共%2个。").arg(done).arg(total);
}

// A file that takes longer than this in a worker counts as failed (a plug-in that hangs), as
// texmill-batch counts it by default.
constexpr int fileTimeLimitMs = 600 * 1000;

}  // namespace

// Execute can be reached again while a run's nested event loop is processing events, and this
// check catches that case.
bool PluginManager::refusedWhileRunning() const
{
    if (running_)
        Common::AppendLog(window_, batchAlreadyRunning, false);
    return running_;
}

void PluginManager::Execute()
{
    if (refusedWhileRunning())
        return;
    QStringList names;
    // Files are kept in the list's order; the job index the pool reports later refers back to this
    // order.
    for (int i = 0; i < window_.List2->count(); ++i)
        names.append(window_.List2->item(i)->text());
    QStringList skippedNames;
    if (!confirmOutputs(names, skippedNames))
        return;
    // Set only after the questions are answered, so a run refused at a question never counts as
    // running.
    running_ = true;
    // The guard clears running_ when runBatch returns or throws, including when it rethrows a log
    // failure or returns early after abandonRun.
    struct RunEnds {
        bool& running;
        ~RunEnds() { running = false; }
    } runEnds{running_};
    runBatch(names, skippedNames);
}

bool PluginManager::confirmOutputs(QStringList& names, QStringList& skippedNames)
{
    const QString inputFolder = window_.Text1->text();
    const QString outputFolder = window_.Text2->text();
    // Each question shows the warning icon with safeAnswer as its default button; callers compare
    // the returned Answer.
    const auto ask = [this](const QString& question, automation::Dialogs::Buttons buttons,
                            automation::Dialogs::Answer safeAnswer) {
        return automation::dialogs().messageWithDefault(&window_, question, QString::fromUtf8(ProgramTitle), buttons,
                                                        automation::Dialogs::Icon::Warning, safeAnswer);
    };
    // Both questions guard the user's files against a slip: Enter alone keeps them.
    if (!names.isEmpty() && sameFolder(inputFolder, outputFolder))
        return ask(overwritesSources, automation::Dialogs::Buttons::YesNo, automation::Dialogs::Answer::No) ==
               automation::Dialogs::Answer::Yes;
    // A flashing glow saved as separate frames writes NAME_0.png … NAME_3.png, not NAME.png.
    const bool separateFrames = batch::ChainRunner::writesSeparateFrames(chain());
    // Reached only when the folders differ or no file is listed; the same-folder question above
    // already covers overwriting in that case.
    QStringList existing;
    for (const QString& name : names) {
        const QStringList written =
            batch::plannedFile(sourcePath(inputFolder, name), name, outputFolder, separateFrames).written;
        // One existing planned file is enough to count a name as existing; with separate frames,
        // NAME_2.png alone is enough.
        if (std::any_of(written.begin(), written.end(), [](const QString& file) { return QFileInfo::exists(file); }))
            existing.append(name);
    }
    if (existing.isEmpty())
        return true;
    switch (ask(existingOutputsQuestion(existing.size()), automation::Dialogs::Buttons::YesNoCancel,
                automation::Dialogs::Answer::Cancel)) {
    case automation::Dialogs::Answer::Yes: return true;
    // removeOne drops the first matching entry, and skippedNames is replaced rather than extended.
    case automation::Dialogs::Answer::No:
        for (const QString& name : existing)
            names.removeOne(name);
        skippedNames = existing;
        return true;
    // Cancel, or any other answer, stops the run before anything starts.
    default: return false;
    }
}

void PluginManager::runBatch(const QStringList& names, const QStringList& skippedNames)
{
    Common::AppendLog(window_, preparing, false);
    if (!skippedNames.isEmpty())
        Common::AppendLog(window_, skippedExisting(skippedNames.size()), false);
    // The run is decided now: the files, the folders and the chain as confirmed.
    const QString inputFolder = window_.Text1->text();
    const QString outputFolder = window_.Text2->text();
    const bool continueOnError = window_.chkContinueOnError->isChecked();
    // When every file was skipped, or none was listed, no pool starts, and no summary follows even
    // with continue-on-error on.
    if (names.isEmpty()) {
        Common::AppendLog(window_, completed, false);
        return;
    }
    std::vector<batch::Job> jobs;
    for (const QString& name : names)
        jobs.push_back({sourcePath(inputFolder, name), sourcePath(outputFolder, name)});

    const int total = static_cast<int>(names.size());
    int done = 0;
    QString report;
    QStringList failures;  // "name：reason" of each file skipped after a failure
    // Holds only the first exception thrown by a logging step; later logging steps are skipped.
    std::exception_ptr logFailure;
    // A log line that cannot be written must not escape into the event loop: it ends the run
    // and reaches the caller after it.
    const auto logging = [&](const std::function<void()>& step) {
        if (logFailure)
            return;
        try {
            step();
        } catch (...) {
            logFailure = std::current_exception();
            // Stopping the pool leads to its finished signal, which ends the loop, so the failure
            // is rethrown soon after.
            if (pool_)
                pool_->stop();
        }
    };

    // A single snapshot of the confirmed chain is shared by the journal, the separate-frames check
    // and the workers, so they all agree.
    const batch::Chain runChain = chain();
    // The journal texmill-batch keeps, so that a run stopped here (取消, a failure, a closed
    // window) can be finished by texmill-batch --resume with this chain saved as a file.
    batch::Journal journal(outputFolder, batch::Shard{}, runChain);
    journal.startAfresh();
    const bool separateFrames = batch::ChainRunner::writesSeparateFrames(runChain);

    // The number of workers is the thread count Qt suggests; each file is limited to
    // fileTimeLimitMs, which is 600000 ms, or ten minutes.
    pool_ = std::make_unique<batch::WorkerPool>(
        runChain, batch::WorkerPool::Settings{workerProgram(), QThread::idealThreadCount(), fileTimeLimitMs});
    QEventLoop loop;
    QObject::connect(pool_.get(), &batch::WorkerPool::fileFinished, [&](const batch::FileOutcome& outcome) {
        // outcome.job indexes names, because jobs was built from names in the same order.
        const QString& name = names[outcome.job];
        if (outcome.ok) {
            // The journal entry is recorded before the log line, so a log failure still leaves the
            // saved file recorded.
            journal.record(batch::plannedFile(sourcePath(inputFolder, name), name, outputFolder, separateFrames),
                           outcome.written);
            logging([&] {
                // done is still the count before this file: for five files, the first saved file
                // logs (0/5), while the progress bar then shows 1/5.
                Common::AppendLog(window_,
                                  name + savedTo + outputFolder + "(" + QString::number(done) + "/" +
                                      QString::number(total) + ")",
                                  true);
            });
            ++done;
            showProgress(done, total);
            return;
        }
        const QString reason = Common::DescribeError(
            automation::Error(outcome.errorNumber, outcome.errorText.toStdString(), outcome.errorSource.toStdString()));
        // The failure is collected for the summary and the pool keeps going; done is not
        // increased.
        if (continueOnError) {
            failures.append(name + QStringLiteral("：") + reason);
            logging([&] { Common::AppendLog(window_, name + fileSkippedAfterFailure + reason, false); });
            return;
        }
        // Only the first failure is reported and stops the pool; files that fail while it stops
        // are not reported.
        if (report.isEmpty()) {
            report = name + fileFailed + reason;
            pool_->stop();
        }
    });
    QObject::connect(pool_.get(), &batch::WorkerPool::setupFailed, [&] {
        // The chain cannot run at all: the first file is the one it stops at, as a run file by
        // file would have found. A worker that cannot even start is no fault of any file.
        const batch::FileOutcome& failure = pool_->setupFailure();
        if (failure.errorNumber == 0) {
            report = workersFailed + failure.errorText;
            return;
        }
        // names cannot be empty here, because an empty list returned earlier.
        report = names.first() + fileFailed +
                 Common::DescribeError(
                     automation::Error(failure.errorNumber, failure.errorText.toStdString(), failure.errorSource.toStdString()));
    });
    QObject::connect(pool_.get(), &batch::WorkerPool::finished, &loop, &QEventLoop::quit);

    // Both flags are cleared before the loop, because cancelRun and abandonRun set them while it
    // runs.
    cancelled_ = false;
    abandoned_ = false;
    runLoop_ = &loop;
    runClock_.start();
    lockWindow(true);
    showProgress(0, total);
    pool_->run(std::move(jobs));
    // Enter exec only while the pool still runs: a finished signal already emitted inside run
    // would not end a loop started later.
    if (pool_->isRunning())
        loop.exec();
    runLoop_ = nullptr;
    // abandonRun has already destroyed the pool; the window is closing, so nothing is unlocked,
    // logged or shown.
    if (abandoned_)
        return;
    // Once the pool is gone, cancelRun and abandonRun do nothing.
    pool_.reset();
    lockWindow(false);

    // A log failure outranks the report and the summary; it reaches Execute's caller after the
    // window is unlocked.
    if (logFailure)
        std::rethrow_exception(logFailure);
    if (!report.isEmpty()) {
        // The rest of the run is abandoned; what was saved so far stays. The user learns
        // which file stopped it and why, in the log and at once.
        Common::AppendLog(window_, report, false);
        automation::dialogs().message(&window_, report, QString::fromUtf8(ProgramTitle),
                                      automation::Dialogs::Buttons::Ok, automation::Dialogs::Icon::Critical);
        return;
    }
    if (cancelled_)
        Common::AppendLog(window_, cancelledAfter(done, total), false);
    else
        Common::AppendLog(window_, failures.isEmpty() ? completed : finishedWithFailures(done, static_cast<int>(failures.size())), false);
    // The summary is shown only with continue-on-error on, and then for a cancelled run as well.
    if (!continueOnError)
        return;
    const double seconds = static_cast<double>(runClock_.elapsed()) / 1000.0;
    const auto answer = automation::dialogs().message(&window_, runSummary(done, skippedNames, failures, seconds),
                                                      QString::fromUtf8(ProgramTitle), automation::Dialogs::Buttons::YesNo,
                                                      failures.isEmpty() ? automation::Dialogs::Icon::Information
                                                                         : automation::Dialogs::Icon::Warning);
    if (answer == automation::Dialogs::Answer::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(outputFolder));
}

void PluginManager::cancelRun()
{
    // Does nothing outside a run, because pool_ is null then, and does nothing on a second call.
    if (!pool_ || cancelled_)
        return;
    cancelled_ = true;
    pool_->stop();
}

void PluginManager::abandonRun()
{
    if (!pool_)
        return;
    // Set before the reset, so runBatch, once its loop returns, leaves without touching the
    // destroyed pool or the window.
    abandoned_ = true;
    pool_.reset();  // kills the workers
    if (runLoop_)
        runLoop_->quit();
}

void PluginManager::lockWindow(bool locked)
{
    QWidget* const folderControls[] = {window_.Text1,    window_.Text2,    window_.Command1,
                                       window_.Command2, window_.Command3, window_.chkContinueOnError};
    for (QWidget* control : folderControls)
        control->setEnabled(!locked);
    // Frame2's state is remembered when locking, so unlocking restores it rather than enabling it:
    // a Frame2 disabled before the run stays disabled. Unlocking relies on an earlier
    // lockWindow(true).
    if (locked)
        frame2WasEnabled_ = window_.Frame2->isEnabled();
    window_.Frame2->setEnabled(!locked && frame2WasEnabled_);
    // Frame1's surface holds the chain rows, so the links cannot be changed during the run.
    window_.Frame1->surface()->setEnabled(!locked);
    window_.mnuOpenChain->setEnabled(!locked);
    window_.mnuSaveChain->setEnabled(!locked);
    window_.mnuChain->menuAction()->setEnabled(!locked);
    window_.ProgressBar1->setVisible(locked);
    window_.lblProgress->setVisible(locked);
    window_.cmdCancel->setVisible(locked);
    window_.cmdCancel->setEnabled(locked);
}

void PluginManager::showProgress(int done, int total)
{
    window_.ProgressBar1->setRange(0, total);
    window_.ProgressBar1->setValue(done);
    QString text = QStringLiteral("%1/%2").arg(done).arg(total);
    const double seconds = static_cast<double>(runClock_.elapsed()) / 1000.0;
    // The rate and time left appear only after the first file and once time has passed, which
    // avoids dividing by zero.
    if (done > 0 && seconds > 0) {
        const double rate = done / seconds;
        // Rounded to whole seconds: 3 files done in 2 s gives a rate of 1.5; with 200 files, 197 /
        // 1.5 + 0.5 = 131.8, which becomes 131, shown as 2:11.
        const int left = static_cast<int>((total - done) / rate + 0.5);
        text += QStringLiteral("  %1 张/秒  剩余 %2:%3")
                    .arg(rate, 0, 'f', 1)
                    .arg(left / 60)
                    .arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    window_.lblProgress->setText(text);
}

}  // namespace texmill

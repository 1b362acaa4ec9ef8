#include "batch/worker_pool.h"

#include "batch/chain_file.h"
#include "batch/worker_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace batch {

namespace {

// A worker whose files take less than this is sent its next file before it answers, so that it
// never waits for the engine between files: there the round trip costs as much as a file. A
// longer file gains nothing by it, and a file held back keeps the workers even at a run's end.
constexpr double kQuickFileSeconds = 0.05;

}  // namespace

struct WorkerPool::Worker {
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTimer> timer;
    QElapsedTimer clock;
    std::deque<int> jobs;  // the files sent to it: the first in progress, the next waiting
    bool quick = false;  // its last file took less than kQuickFileSeconds
    bool ready = false;
    bool retired = false;  // ended by the pool: its exit is no news
};

WorkerPool::WorkerPool(const Chain& chain, Settings settings, QObject* parent)
    : QObject(parent),
      chainMessage_(protocol::line(
          {{"chain", QString::fromUtf8(QJsonDocument::fromJson(chainJson(chain)).toJson(QJsonDocument::Compact))}})),
      settings_(std::move(settings))
{
}

WorkerPool::~WorkerPool()
{
    for (auto& worker : workers_) {
        worker->process->disconnect(this);
        retire(*worker);
    }
}

QString WorkerPool::crashedText(int signal) { return QStringLiteral("工作进程崩溃（信号 %1）").arg(signal); }
QString WorkerPool::timedOutText() { return QStringLiteral("超时"); }

void WorkerPool::run(std::vector<Job> jobs)
{
    disposeWorkers();
    jobs_ = std::move(jobs);
    pending_.clear();
    for (int i = 0; i < static_cast<int>(jobs_.size()); ++i)
        pending_.push_back(i);
    running_ = true;
    stopping_ = false;
    setupFailure_ = {};
    everyWorkerReady_ = false;
    const int count = std::clamp(settings_.workers, 1, std::max(1, static_cast<int>(jobs_.size())));
    for (int i = 0; i < count; ++i)
        startWorker();
}

void WorkerPool::stop()
{
    stopping_ = true;
    pending_.clear();
    // A worker that was sent its next file ahead begins it as it answers the one before: that
    // file is in progress too.
    for (auto& worker : workers_)
        if (worker->jobs.empty())
            retire(*worker);
    finishIfDone();
}

void WorkerPool::disposeWorkers()
{
    // A finished run's processes may still be inside their own signals: let Qt delete them.
    for (auto& worker : workers_) {
        worker->process->disconnect(this);
        worker->process.release()->deleteLater();
        worker->timer.release()->deleteLater();
    }
    workers_.clear();
}

void WorkerPool::startWorker()
{
    auto worker = std::make_unique<Worker>();
    Worker& w = *worker;
    w.process = std::make_unique<QProcess>();
    w.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    w.timer = std::make_unique<QTimer>();
    w.timer->setSingleShot(true);
    connect(w.timer.get(), &QTimer::timeout, this, [this, &w] { onTimeout(w); });
    connect(w.process.get(), &QProcess::readyReadStandardOutput, this, [this, &w] { onOutput(w); });
    connect(w.process.get(), &QProcess::finished, this, [this, &w](int exitCode, QProcess::ExitStatus status) {
        onExit(w, exitCode, status == QProcess::CrashExit);
    });
    connect(w.process.get(), &QProcess::errorOccurred, this, [this, &w](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onExit(w, -1, false);
    });
    workers_.push_back(std::move(worker));
    w.process->start(settings_.workerProgram, {});
    w.process->write(chainMessage_);
}

void WorkerPool::onOutput(Worker& worker)
{
    while (worker.process->canReadLine()) {
        const std::optional<QJsonObject> message = protocol::read(worker.process->readLine());
        if (!message)
            continue;
        if (message->contains("ready")) {
            if (!message->value("ready").toBool()) {
                setupFailure_.errorNumber = message->value("number").toInt();
                setupFailure_.errorSource = message->value("source").toString();
                retire(worker);
                setupFailedIn(worker, message->value("text").toString());
                return;
            }
            worker.ready = true;
            dispatch();
        } else if (!worker.jobs.empty() && message->value("id").toInt(-1) == worker.jobs.front()) {
            FileOutcome outcome;
            outcome.ok = message->value("ok").toBool();
            outcome.errorNumber = message->value("number").toInt();
            outcome.errorText = message->value("text").toString();
            outcome.errorSource = message->value("source").toString();
            outcome.bytes = message->value("bytes").toInteger();
            outcome.workerPeakKib = message->value("peakKib").toInteger();
            finishJob(worker, outcome);
        }
    }
}

void WorkerPool::onExit(Worker& worker, int exitCode, bool crashed)
{
    if (worker.retired)
        return;
    worker.retired = true;
    worker.timer->stop();
    if (!worker.ready) {
        setupFailedIn(worker, exitCode < 0 ? QStringLiteral("无法启动工作进程“%1”").arg(settings_.workerProgram)
                                           : QStringLiteral("工作进程在准备处理链时退出（%1 %2）")
                                                 .arg(crashed ? QStringLiteral("信号") : QStringLiteral("退出码"))
                                                 .arg(exitCode));
        return;
    }
    if (!worker.jobs.empty()) {
        FileOutcome outcome;
        outcome.errorText = crashed ? crashedText(exitCode) : QStringLiteral("工作进程意外退出（退出码 %1）").arg(exitCode);
        finishJob(worker, outcome);
    }
    if (!pending_.empty())
        startWorker();
    finishIfDone();
}

void WorkerPool::onTimeout(Worker& worker)
{
    if (worker.jobs.empty())
        return;
    FileOutcome outcome;
    outcome.errorText = timedOutText();
    retire(worker);
    finishJob(worker, outcome);
    if (!pending_.empty())
        startWorker();
    finishIfDone();
}

void WorkerPool::dispatch()
{
    // No file is handed out before every worker has set the chain up, so that a chain that
    // cannot run is reported before any of the user's files is touched.
    if (!everyWorkerReady_) {
        for (const auto& worker : workers_)
            if (!worker->retired && !worker->ready)
                return;
        everyWorkerReady_ = true;
    }
    for (auto& worker : workers_) {
        if (worker->retired || !worker->ready)
            continue;
        if (worker->jobs.empty() && (pending_.empty() || stopping_)) {
            retire(*worker);
            continue;
        }
        while (!stopping_ && !pending_.empty() && worker->jobs.size() < (worker->quick ? 2u : 1u)) {
            const int job = pending_.front();
            pending_.pop_front();
            handOut(*worker, job);
        }
    }
    finishIfDone();
}

void WorkerPool::handOut(Worker& worker, int job)
{
    worker.jobs.push_back(job);
    const Job& file = jobs_[static_cast<std::size_t>(job)];
    worker.process->write(protocol::FlatLine().add("id", job).add("source", file.source).add("output", file.output).line());
    if (worker.jobs.size() == 1)
        beginNext(worker);
}

void WorkerPool::beginNext(Worker& worker)
{
    if (worker.jobs.empty() || worker.retired)
        return;
    // The worker began it as it answered the one before; the clock starts now, near enough.
    worker.clock.start();
    if (settings_.timeoutMs > 0)
        worker.timer->start(settings_.timeoutMs);
    emit fileStarted(worker.jobs.front());
}

void WorkerPool::finishJob(Worker& worker, FileOutcome outcome)
{
    worker.timer->stop();
    outcome.job = worker.jobs.front();
    outcome.seconds = static_cast<double>(worker.clock.nsecsElapsed()) / 1e9;
    worker.jobs.pop_front();
    worker.quick = outcome.seconds < kQuickFileSeconds;
    if (worker.retired) {
        // A worker lost with a file waiting: that file was never begun and goes back first.
        while (!worker.jobs.empty()) {
            if (!stopping_)
                pending_.push_front(worker.jobs.back());
            worker.jobs.pop_back();
        }
    }
    emit fileFinished(outcome);
    if (!worker.retired) {
        beginNext(worker);
        dispatch();
    }
}

void WorkerPool::setupFailedIn(Worker& worker, const QString& message)
{
    if (!running_)
        return;
    if (!everyWorkerReady_) {
        // Nothing was handed out yet: the run does not start.
        setupFailure_.errorText = message;
        for (auto& other : workers_)
            retire(*other);
        pending_.clear();
        emit setupFailed(message);
        finishIfDone();
        return;
    }
    // A replacement that cannot set up (the chain ran before, so something changed under the
    // run): the files left go to the workers still alive, or fail with the reason when none is.
    worker.retired = true;
    const bool othersAlive = std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->retired; });
    if (!othersAlive) {
        while (!pending_.empty()) {
            FileOutcome outcome;
            outcome.job = pending_.front();
            outcome.errorText = message;
            pending_.pop_front();
            emit fileFinished(outcome);
        }
    }
    finishIfDone();
}

void WorkerPool::retire(Worker& worker)
{
    if (worker.retired && worker.process->state() == QProcess::NotRunning)
        return;
    worker.retired = true;
    worker.timer->stop();
    if (worker.jobs.empty() && worker.ready) {
        // An idle worker ends by itself when its input ends.
        worker.process->closeWriteChannel();
        if (worker.process->waitForFinished(1000))
            return;
    }
    worker.process->kill();
    worker.process->waitForFinished(-1);
}

void WorkerPool::finishIfDone()
{
    if (!running_)
        return;
    const bool busy = std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->retired; });
    if (busy || (!pending_.empty() && !stopping_))
        return;
    running_ = false;
    emit finished();
}

}  // namespace batch

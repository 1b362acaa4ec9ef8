#include "batch/worker_pool.h"

#include "answer_pipe.h"

#include "batch/chain_file.h"
#include "batch/worker_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace batch {

namespace {

// A worker whose files take less than this is sent files before it answers, so that it never
// waits for the engine between files: there the round trip costs as much as a file. A longer
// file gains nothing by it, and a file held back keeps the workers even at a run's end.
constexpr double kQuickFileSeconds = 0.05;
// A quick worker is sent this much work ahead of what it has answered...
constexpr double kAheadSeconds = 0.016;
constexpr std::size_t kMostAhead = 64;
// ...so that the engine can leave its answers to gather this long between readings: waking for
// every answer of a small texture cost the engine as much time as the rest of its share.
constexpr int kGatherMs = 5;

}  // namespace

struct WorkerPool::Worker {
    std::unique_ptr<QProcess> process;
    std::unique_ptr<AnswerPipe> answers;
    std::unique_ptr<QTimer> timer;  // the time limit of its file in progress
    std::unique_ptr<QTimer> gather;  // while it runs, its answers gather
    QElapsedTimer clock;
    std::deque<int> jobs;  // the files sent to it: the first in progress, the others waiting
    double fileSeconds = 0;  // what its last file took
    bool quick = false;  // its last file took less than kQuickFileSeconds
    bool ready = false;
    bool headAnnounced = false;  // fileStarted was emitted for jobs.front()
    bool cancelled = false;  // told to drop the files it has not begun
    bool exited = false;  // its process ended; what it answered before is still to be read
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

void WorkerPool::start()
{
    startAfresh();
    startedAhead_ = true;
    // No more than the cores ahead of the plan: a large --jobs over a few files would otherwise
    // start (and set the chain up in) workers that never get a file.
    const int ahead = std::clamp(settings_.workers, 1, std::max(1, QThread::idealThreadCount()));
    for (int i = 0; i < ahead; ++i)
        startWorker();
}

void WorkerPool::run(std::vector<Job> jobs)
{
    if (!startedAhead_)
        startAfresh();
    startedAhead_ = false;
    jobs_ = std::move(jobs);
    pending_.clear();
    running_ = true;
    stopping_ = false;
    if (setupFailed_) {
        finishIfDone();  // setupFailed() was emitted as it happened
        return;
    }
    for (int i = 0; i < static_cast<int>(jobs_.size()); ++i)
        pending_.push_back(i);
    // Workers started ahead may have ended since; a run without them starts its own.
    const int wanted = std::clamp(settings_.workers, 1, std::max(1, static_cast<int>(jobs_.size())));
    const auto alive = std::count_if(workers_.begin(), workers_.end(), [](const auto& w) { return !w->retired; });
    for (auto i = alive; i < wanted; ++i)
        startWorker();
    dispatch();
}

void WorkerPool::startAfresh()
{
    disposeWorkers();
    setupFailure_ = {};
    setupFailed_ = false;
    everyWorkerReady_ = false;
}

void WorkerPool::stop()
{
    stopping_ = true;
    pending_.clear();
    for (auto& worker : workers_) {
        if (worker->retired)
            continue;
        if (worker->jobs.empty()) {
            retire(*worker);
        } else if (worker->jobs.size() > 1 && !worker->cancelled) {
            // The files sent ahead are dropped unless the worker has begun them.
            worker->cancelled = true;
            worker->process->write(protocol::line({{"cancel", true}}));
        }
    }
    finishIfDone();
}

void WorkerPool::disposeWorkers()
{
    // A finished run's processes may still be inside their own signals: let Qt delete them.
    for (auto& worker : workers_) {
        worker->process->disconnect(this);
        worker->process.release()->deleteLater();
        worker->timer.release()->deleteLater();
        worker->gather.release()->deleteLater();
        worker->answers->disconnect(this);
        worker->answers.release()->deleteLater();
    }
    workers_.clear();
}

void WorkerPool::startWorker()
{
    auto worker = std::make_unique<Worker>();
    Worker& w = *worker;
    w.process = std::make_unique<QProcess>();
    w.timer = std::make_unique<QTimer>();
    w.timer->setSingleShot(true);
    connect(w.timer.get(), &QTimer::timeout, this, [this, &w] { onTimeout(w); });
    w.gather = std::make_unique<QTimer>();
    w.gather->setSingleShot(true);
    connect(w.gather.get(), &QTimer::timeout, this, [this, &w] {
        w.answers->setPaused(false);
        onAnswers(w);
    });
    w.answers = std::make_unique<AnswerPipe>();
    connect(w.answers.get(), &AnswerPipe::arrived, this, [this, &w] { onAnswers(w); });
    workers_.push_back(std::move(worker));
    if (!w.answers->isOpen()) {
        // Out of descriptors: as if the program could not start.
        QTimer::singleShot(0, this, [this, &w] { onExit(w, -1, false); });
        return;
    }
    w.process->setProcessChannelMode(QProcess::ForwardedChannels);
    w.process->setChildProcessModifier(w.answers->childSide());
    connect(w.process.get(), &QProcess::finished, this, [this, &w](int exitCode, QProcess::ExitStatus status) {
        onExit(w, exitCode, status == QProcess::CrashExit);
    });
    connect(w.process.get(), &QProcess::errorOccurred, this, [this, &w](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onExit(w, -1, false);
    });
    w.process->start(settings_.workerProgram, {});
    w.answers->closeWriteEnd();
    w.process->write(chainMessage_);
    if (settings_.timeoutMs > 0)
        w.timer->start(settings_.timeoutMs);
}

bool WorkerPool::readAnswers(Worker& worker)
{
    for (const QByteArray& line : worker.answers->take()) {
        const std::optional<QJsonObject> message = protocol::read(line);
        if (message && !handleAnswer(worker, *message))
            return false;
    }
    return true;
}

void WorkerPool::onAnswers(Worker& worker)
{
    if (worker.retired || !readAnswers(worker) || worker.retired || worker.exited)
        return;
    // With enough work sent ahead, the answers to come may wait a little and be read together.
    const double aheadSeconds = static_cast<double>(worker.jobs.size()) * worker.fileSeconds;
    if (worker.quick && !worker.cancelled && aheadSeconds > 2 * kGatherMs / 1000.0) {
        worker.answers->setPaused(true);
        worker.gather->start(kGatherMs);
    }
}

bool WorkerPool::handleAnswer(Worker& worker, const QJsonObject& message)
{
    if (message.contains("ready")) {
        if (!message.value("ready").toBool()) {
            setupFailure_.errorNumber = message.value("number").toInt();
            setupFailure_.errorSource = message.value("source").toString();
            retire(worker);
            setupFailedIn(worker, message.value("text").toString());
            return false;
        }
        worker.ready = true;
        worker.timer->stop();
        dispatch();
    } else if (message.contains("cancelled")) {
        // Every file it was sent and did not answer was left untouched.
        worker.jobs.clear();
        retire(worker);
        finishIfDone();
        return false;
    } else if (!worker.jobs.empty() && message.value("id").toInt(-1) == worker.jobs.front()) {
        FileOutcome outcome;
        outcome.ok = message.value("ok").toBool();
        outcome.errorNumber = message.value("number").toInt();
        outcome.errorText = message.value("text").toString();
        outcome.errorSource = message.value("source").toString();
        outcome.bytes = message.value("bytes").toInteger();
        outcome.written = message.value("written").toString();
        outcome.seconds = message.value("seconds").toDouble(-1);
        outcome.workerPeakKib = message.value("peakKib").toInteger();
        finishJob(worker, outcome);
    }
    return !worker.retired;
}

void WorkerPool::onExit(Worker& worker, int exitCode, bool crashed)
{
    if (worker.retired)
        return;
    // What it answered before it ended counts, and places the blame on the right file.
    worker.exited = true;
    if (!readAnswers(worker) || worker.retired)
        return;
    worker.retired = true;
    worker.timer->stop();
    worker.gather->stop();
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
    if (!worker.ready) {
        // Setting the chain up runs it over a small texture of its own: a link that hangs there
        // would otherwise hold the run for ever.
        if (!readAnswers(worker) || worker.retired || worker.ready)
            return;
        retire(worker);
        setupFailedIn(worker, QStringLiteral("工作进程在 %1 秒内没有准备好处理链（%2）")
                                  .arg(settings_.timeoutMs / 1000.0)
                                  .arg(timedOutText()));
        return;
    }
    if (worker.jobs.empty())
        return;
    // Its answer may be waiting unread.
    const int late = worker.jobs.front();
    if (!readAnswers(worker) || worker.retired || worker.jobs.empty() || worker.jobs.front() != late)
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
    if (!running_)
        return;  // started ahead: the files come with run()
    // No file is handed out before every worker has set the chain up, so that a chain that
    // cannot run is reported before any of the user's files is touched.
    if (!everyWorkerReady_) {
        for (const auto& worker : workers_)
            if (!worker->retired && !worker->ready)
                return;
        everyWorkerReady_ = true;
    }
    for (auto& worker : workers_) {
        if (worker->retired || !worker->ready || worker->exited)
            continue;
        if (worker->jobs.empty() && (pending_.empty() || stopping_)) {
            retire(*worker);
            continue;
        }
        while (!stopping_ && !pending_.empty() && worker->jobs.size() < depthFor(*worker)) {
            const int job = pending_.front();
            pending_.pop_front();
            handOut(*worker, job);
        }
    }
    finishIfDone();
}

std::size_t WorkerPool::depthFor(const Worker& worker) const
{
    if (!worker.quick)
        return 1;
    const auto ahead = static_cast<std::size_t>(std::ceil(kAheadSeconds / std::max(worker.fileSeconds, 1e-5))) + 1;
    // Near the end, no more than a fair share of what is left, so that the workers end together
    // rather than one of them idle while another works off its queue.
    const auto alive = static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const auto& w) { return !w->retired && !w->exited; }));
    const std::size_t fairShare = 1 + pending_.size() / std::max<std::size_t>(alive, 1);
    return std::clamp<std::size_t>(std::min(ahead, fairShare), 2, kMostAhead);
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
    // After a cancellation it may not be begun at all: it is announced if it is answered.
    worker.headAnnounced = !worker.cancelled;
    if (worker.headAnnounced)
        emit fileStarted(worker.jobs.front());
}

void WorkerPool::finishJob(Worker& worker, FileOutcome outcome)
{
    worker.timer->stop();
    outcome.job = worker.jobs.front();
    // The worker's own measure when it answered; the engine's clock when it was lost.
    if (outcome.seconds < 0 || worker.retired)
        outcome.seconds = static_cast<double>(worker.clock.nsecsElapsed()) / 1e9;
    if (!worker.headAnnounced)
        emit fileStarted(outcome.job);
    worker.jobs.pop_front();
    worker.fileSeconds = outcome.seconds;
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
    if (!everyWorkerReady_) {
        // Nothing was handed out yet: the run does not start.
        if (setupFailed_)
            return;
        setupFailed_ = true;
        setupFailure_.errorText = message;
        for (auto& other : workers_)
            retire(*other);
        pending_.clear();
        emit setupFailed(message);
        finishIfDone();
        return;
    }
    if (!running_)
        return;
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
    worker.gather->stop();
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

#pragma once

#include "batch/chain.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class QJsonObject;
class QProcess;
class QTimer;

namespace batch {

struct Job {
    QString source;
    QString output;
};

// How one file ended. `errorNumber` is the number of the error a component raised, 0 when the
// worker itself was lost (a crash, the time limit).
struct FileOutcome {
    int job = -1;  // index into the jobs given to run()
    bool ok = false;
    int errorNumber = 0;
    QString errorText;
    QString errorSource;  // the component that raised it; empty when the worker was lost
    double seconds = 0;
    qint64 bytes = 0;
    QString written;  // the stamps of what was written, for Journal::record; empty when it failed
    qint64 workerPeakKib = 0;  // the most memory the worker had held by the file's end
};

// Runs jobs in worker processes (texmill-worker), each set up with the chain once and then
// handed its files in order (a worker on small files is sent several milliseconds of them ahead
// of its answers). A worker that crashes or exceeds the time limit is ended and replaced; its
// file is reported failed and the run goes on. Every worker ends with the pool.
class WorkerPool : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString workerProgram;
        int workers = 1;
        int timeoutMs = 0;  // per file, and for a worker's setting the chain up; 0: no limit
    };

    WorkerPool(const Chain& chain, Settings settings, QObject* parent = nullptr);
    ~WorkerPool() override;

    // Starts the workers (as many as the machine has cores, at most), and each sets the chain
    // up, while the caller makes its plan: run() then finds them ready, and starts the rest
    // only if there are files for them. A chain that cannot be set up is reported by
    // setupFailed() as soon as that is known, and run() then hands out nothing.
    void start();
    // Starts the run (and the workers, unless start() did); the signals below report it, and
    // finished() ends it.
    void run(std::vector<Job> jobs);
    // Hands out no further file; files in progress finish, files sent ahead and not begun are
    // dropped.
    void stop();
    bool isRunning() const { return running_; }

    // After setupFailed(): the error that stopped the chain's setup, as the worker reported it
    // (number 0 and no source when the worker itself could not start or died).
    const FileOutcome& setupFailure() const { return setupFailure_; }

    static QString crashedText(int signal);
    static QString timedOutText();

signals:
    // The chain could not be set up (a plug-in or the engine cannot be created, a link refuses
    // its parameters): no file was handed out. finished() follows.
    void setupFailed(const QString& message);
    void fileStarted(int job);
    void fileFinished(const batch::FileOutcome& outcome);
    void finished();

private:
    struct Worker;

    void startAfresh();
    void startWorker();
    // Reads and handles what the worker has answered; false once it was retired meanwhile.
    bool readAnswers(Worker& worker);
    bool handleAnswer(Worker& worker, const QJsonObject& message);
    void onAnswers(Worker& worker);
    void onExit(Worker& worker, int exitCode, bool crashed);
    void onTimeout(Worker& worker);
    void dispatch();
    // How many files the worker is to have been sent and not yet answered.
    std::size_t depthFor(const Worker& worker) const;
    void handOut(Worker& worker, int job);
    // Starts the clock and the time limit of the worker's first file, if it has one.
    void beginNext(Worker& worker);
    void finishJob(Worker& worker, FileOutcome outcome);
    void setupFailedIn(Worker& worker, const QString& message);
    void disposeWorkers();
    void retire(Worker& worker);
    void finishIfDone();

    const QByteArray chainMessage_;
    const Settings settings_;
    std::vector<Job> jobs_;
    std::deque<int> pending_;
    std::vector<std::unique_ptr<Worker>> workers_;
    bool running_ = false;
    bool stopping_ = false;
    bool everyWorkerReady_ = false;
    bool startedAhead_ = false;  // start() was called for the next run
    bool setupFailed_ = false;
    FileOutcome setupFailure_;
};

}  // namespace batch

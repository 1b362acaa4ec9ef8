#pragma once

#include "batch/plan.h"
#include "batch/worker_pool.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace batch {

enum class FileStatus { Pending, Done, Skipped, Failed };

struct FileRecord {
    QString source;
    QString output;
    FileStatus status = FileStatus::Pending;
    int errorNumber = 0;
    QString reason;  // why it was skipped or failed
    double seconds = 0;
    qint64 bytes = 0;
};

// What a run as a whole took.
struct RunTotals {
    double seconds = 0;
    bool interrupted = false;
    qint64 mainPeakKib = 0;
};

struct Summary {
    int total = 0;
    int done = 0;
    int skipped = 0;
    int failed = 0;
    int notRun = 0;  // planned to run, but the run ended first
    qint64 bytes = 0;
    qint64 workerPeakKib = 0;  // the most any worker held
};

// What became of every file of a plan: filled in as the run goes, read by the progress
// display, the window's summary and the report file.
class Report {
public:
    explicit Report(const Plan& plan);

    // Records the outcome of the plan's `index`-th running file (the pool's job number).
    void record(int job, const FileOutcome& outcome);
    // The plan index of the job'th file that runs.
    int fileOfJob(int job) const { return jobFiles_.at(static_cast<std::size_t>(job)); }
    std::vector<Job> jobs() const;

    const std::vector<FileRecord>& files() const { return files_; }
    Summary summary() const;

    // The report file (docs/batch-report.md): every file and the summary, as JSON.
    QByteArray json(const RunTotals& totals) const;

private:
    std::vector<FileRecord> files_;
    std::vector<int> jobFiles_;
    qint64 workerPeakKib_ = 0;
};

const char* statusName(FileStatus status);

}  // namespace batch

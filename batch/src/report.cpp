#include "batch/report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace batch {

const char* statusName(FileStatus status)
{
    switch (status) {
    case FileStatus::Pending: return "notRun";
    case FileStatus::Done: return "done";
    case FileStatus::Skipped: return "skipped";
    case FileStatus::Failed: return "failed";
    }
    return "";
}

Report::Report(const Plan& plan)
{
    for (const PlannedFile& file : plan.files) {
        FileRecord record;
        record.source = file.source;
        record.output = file.output;
        if (file.runs()) {
            jobFiles_.push_back(static_cast<int>(files_.size()));
        } else {
            record.status = FileStatus::Skipped;
            record.reason = file.skipReason;
        }
        files_.push_back(std::move(record));
    }
}

std::vector<Job> Report::jobs() const
{
    std::vector<Job> jobs;
    for (const int file : jobFiles_)
        jobs.push_back({files_[static_cast<std::size_t>(file)].source, files_[static_cast<std::size_t>(file)].output});
    return jobs;
}

void Report::record(int job, const FileOutcome& outcome)
{
    FileRecord& file = files_.at(static_cast<std::size_t>(fileOfJob(job)));
    file.status = outcome.ok ? FileStatus::Done : FileStatus::Failed;
    file.errorNumber = outcome.errorNumber;
    file.reason = outcome.errorText;
    file.seconds = outcome.seconds;
    file.bytes = outcome.bytes;
    workerPeakKib_ = std::max(workerPeakKib_, outcome.workerPeakKib);
}

Summary Report::summary() const
{
    Summary summary;
    summary.total = static_cast<int>(files_.size());
    for (const FileRecord& file : files_) {
        switch (file.status) {
        case FileStatus::Pending: ++summary.notRun; break;
        case FileStatus::Done: ++summary.done; break;
        case FileStatus::Skipped: ++summary.skipped; break;
        case FileStatus::Failed: ++summary.failed; break;
        }
        summary.bytes += file.bytes;
    }
    summary.workerPeakKib = workerPeakKib_;
    return summary;
}

QByteArray Report::json(const RunTotals& totals) const
{
    QJsonArray files;
    for (const FileRecord& file : files_) {
        QJsonObject entry{{"source", file.source}, {"output", file.output}, {"status", statusName(file.status)}};
        if (file.status == FileStatus::Done || file.status == FileStatus::Failed) {
            entry.insert("seconds", file.seconds);
            entry.insert("bytes", file.bytes);
        }
        if (file.status == FileStatus::Failed)
            entry.insert("errorNumber", file.errorNumber);
        if (!file.reason.isEmpty())
            entry.insert("reason", file.reason);
        files.append(entry);
    }
    const Summary s = summary();
    const QJsonObject summary{{"total", s.total},     {"done", s.done},       {"skipped", s.skipped},
                              {"failed", s.failed},   {"notRun", s.notRun},   {"bytes", s.bytes},
                              {"seconds", totals.seconds},   {"interrupted", totals.interrupted},
                              {"peakMemoryKib", QJsonObject{{"main", totals.mainPeakKib}, {"worker", s.workerPeakKib}}}};
    return QJsonDocument(QJsonObject{{"format", "texmill-batch-report"}, {"version", 1}, {"files", files}, {"summary", summary}})
        .toJson(QJsonDocument::Indented);
}

}  // namespace batch

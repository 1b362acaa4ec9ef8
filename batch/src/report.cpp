/*
 * Keeps the outcome of every file in a batch plan and writes it out as a JSON report. The
 * constructor takes the plan's files in order, marks those that do not run as skipped with their
 * reason, and keeps the positions of the others. jobs() lists those others as the work to hand
 * out, and record() stores a job's answer in its file. summary() counts the files by status, and
 * json() writes one entry a line, then the summary with the run's totals.
 */
#include "batch/report.h"

#include "batch/worker_protocol.h"

#include <algorithm>

namespace batch {

const char* statusName(FileStatus status)
{
    // Pending is written as notRun, the same name the summary gives its count; a value outside the
    // four cases gives an empty name.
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
        // A file that runs gets the next job number, since jobs() lists files in jobFiles_ order.
        // With three files where the second is skipped, jobFiles_ becomes {0, 2}, so job 1 is the
        // third file.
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
    // The worker's peak is the highest any file reported so far, not the last one.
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
        // Bytes are summed over every file, whatever its status.
        summary.bytes += file.bytes;
    }
    summary.workerPeakKib = workerPeakKib_;
    return summary;
}

QByteArray Report::json(const RunTotals& totals) const
{
    // Written directly, an entry a line: a run of many small textures waited for QJsonDocument.
    QByteArray text = R"({"format":"texmill-batch-report","version":1,"files":[)";
    for (const FileRecord& file : files_) {
        protocol::FlatLine entry;
        entry.add("source", file.source).add("output", file.output).add("status", QString::fromLatin1(statusName(file.status)));
        // Seconds and bytes appear only for files that ran and errorNumber only for failures,
        // while a reason is written for skips and failures alike whenever it has text.
        if (file.status == FileStatus::Done || file.status == FileStatus::Failed)
            entry.addReal("seconds", file.seconds).add("bytes", file.bytes);
        if (file.status == FileStatus::Failed)
            entry.add("errorNumber", file.errorNumber);
        if (!file.reason.isEmpty())
            entry.add("reason", file.reason);
        // The first entry follows the opening bracket on a new line and every later one follows a
        // comma, so no trailing comma is ever written.
        text += (&file == &files_.front() ? "\n" : ",\n") + entry.object();
    }
    // Taken before the local FlatLine named summary hides the member function of that name.
    const Summary s = summary();
    protocol::FlatLine memory;
    memory.add("main", totals.mainPeakKib).add("worker", s.workerPeakKib);
    protocol::FlatLine summary;
    summary.add("total", s.total).add("done", s.done).add("skipped", s.skipped).add("failed", s.failed);
    summary.add("notRun", s.notRun).add("bytes", s.bytes).addReal("seconds", totals.seconds);
    summary.addBoolean("interrupted", totals.interrupted).addObject("peakMemoryKib", memory);
    return text + "\n],\n\"summary\":" + summary.object() + "}\n";
}

}  // namespace batch

#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace batch {

// What to do with an output file that already exists.
enum class Existing { Overwrite, Skip, Error };

// A deterministic share of a run: shard `index` (from 0) of `count`. Files are dealt by a hash
// of their relative path, so every machine that sees the same folder agrees on the share, and
// a file added on one machine does not move every other file to another shard.
struct Shard {
    int index = 0;
    int count = 1;
};

struct PlannedFile;

struct PlanRequest {
    QStringList inputs;     // one folder, or PNG files
    QString outputFolder;
    bool recursive = false; // mirror sub-folders of an input folder
    Existing existing = Existing::Overwrite;
    bool inPlace = false;   // allow outputs to replace their sources
    Shard shard;
    // When set, a file whose output this says is complete is skipped (a resumed run).
    std::function<bool(const PlannedFile&)> completed;
    // Set when the chain writes each output as its four frames (NAME_0.png … NAME_3.png) in place
    // of NAME.png: those are the files an existing or completed output is judged by.
    bool separateFrames = false;
};

struct PlannedFile {
    QString source;      // as found
    QString relative;    // below the input folder; the file name for a listed file
    QString output;
    QString skipReason;  // empty when the file runs
    QStringList written; // what the run writes for it: the output, or the output's four frames
    QString sourceStamp; // the source's fileStamp as the plan read it; empty when not read

    bool runs() const { return skipReason.isEmpty(); }
};

// Every file of a run, in a stable order (by relative path), with its output and whether it
// runs: all decided before anything runs.
struct Plan {
    std::vector<PlannedFile> files;

    int runCount() const;
};

// A run that must not start; what() is the message a user reads.
class PlanError : public std::runtime_error {
public:
    explicit PlanError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

Plan makePlan(const PlanRequest& request);

// Source file `source`, written as `relative` below `outputFolder`, as a plan holds it (the
// output folder's path absolute and resolved): for a run that makes its own list of files and
// keeps a journal that texmill-batch --resume reads.
PlannedFile plannedFile(const QString& source, const QString& relative, const QString& outputFolder,
                        bool separateFrames);

// Texts of the skip reasons, for callers that count them.
namespace skipped {
inline const QString NotPng = QStringLiteral("不是 PNG 文件");
inline const QString Empty = QStringLiteral("空文件");
inline const QString ResourceFork = QStringLiteral("资源分支文件");
inline const QString NotRegular = QStringLiteral("不是普通文件");  // a pipe, a device
inline const QString OutputExists = QStringLiteral("输出文件已存在");
inline const QString Completed = QStringLiteral("上次运行已完成");
}  // namespace skipped

}  // namespace batch

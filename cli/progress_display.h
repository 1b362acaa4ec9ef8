#pragma once

#include "batch/report.h"

#include <QElapsedTimer>

#include <cstdio>

namespace cli {

enum class Verbosity { Quiet, Normal, Verbose };

// What the user watches during a run. On a terminal, one line that updates itself (done/total,
// failures, images per second, time left); otherwise one line per file, for logs. Failures go
// to standard error with the file's name either way.
class ProgressDisplay {
public:
    ProgressDisplay(int toRun, Verbosity verbosity, bool terminal);

    void skipped(const batch::FileRecord& file);
    void finished(const batch::FileRecord& file);
    // Ends the updating line and prints the summary.
    void close(const batch::Summary& summary, bool interrupted);

    double seconds() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

private:
    void redraw();
    void endLine();

    const int toRun_;
    const Verbosity verbosity_;
    const bool terminal_;
    int finished_ = 0;
    int failed_ = 0;
    bool lineOpen_ = false;
    QElapsedTimer clock_;
    qint64 lastDraw_ = -1;
};

}  // namespace cli

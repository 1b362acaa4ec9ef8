#pragma once

#include "batch/chain.h"
#include "batch/plan.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

namespace batch {

// The record of the outputs a run completed, kept in the output folder, so that an interrupted
// run (even one killed outright) can be resumed: an output counts as completed when the
// journal holds it for the same source (size and modification time), the same chain, and every
// file written for it (the output, or its four frames) is still the size and age it had when
// it was written. Each shard keeps a journal of
// its own, so that runs on several machines never write one file.
class Journal {
public:
    Journal(const QString& outputFolder, const Shard& shard, const Chain& chain);

    const QString& path() const { return path_; }
    // Reads what an earlier run recorded; a line cut off by a kill is ignored.
    void load();
    // Empties the journal: a run that is not resumed starts its record anew.
    void startAfresh();
    bool completed(const PlannedFile& file) const;
    // Appends the file's line at once, so that a kill right after loses nothing recorded.
    // `written` is the stamp of what was written for it as its worker found it (see
    // FileOutcome); when empty, the files are looked at now.
    void record(const PlannedFile& file, const QString& written = {});

private:
    QString path_;
    QString outputFolder_;
    QByteArray chain_;  // fingerprint
    QHash<QString, QByteArray> entries_;  // output -> its line's identity
    QFile file_;  // open for appending once the first line is recorded
};

}  // namespace batch

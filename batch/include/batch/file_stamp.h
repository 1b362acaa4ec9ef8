#pragma once

#include <QString>
#include <QStringList>

struct stat;

namespace batch {

// What the journal records of a file to tell whether it is still the one it was: its size and
// modification time to the nanosecond ("SIZE@TIME", the time as std::filesystem counts it).
// Empty for a file that is not there or not a regular file.
QString fileStamp(const QString& path);
QString fileStamp(const struct stat& info);

// The files written for one output (the output, or its four frames), looked at once: their
// stamps joined as the journal keeps them, and their bytes. `stamps` is empty when one of them
// is not there.
struct WrittenFiles {
    QString stamps;
    qint64 bytes = 0;
};
WrittenFiles lookAtWritten(const QStringList& files);

}  // namespace batch

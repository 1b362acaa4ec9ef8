#pragma once

#include <QString>

struct stat;

namespace batch {

// What the journal records of a file to tell whether it is still the one it was: its size and
// modification time to the nanosecond ("SIZE@TIME", the time as std::filesystem counts it).
// Empty for a file that is not there or not a regular file.
QString fileStamp(const QString& path);
QString fileStamp(const struct stat& info);

}  // namespace batch

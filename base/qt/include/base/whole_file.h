#pragma once

#include <QByteArray>
#include <QString>

namespace base {

// Writes `bytes` as the whole of the file at `path`. A regular file, or a new one, is replaced
// by a rename, so that a failed save leaves the old contents as they were. A pipe, a terminal
// or a device (`/dev/stdout`) is written into as the shell's `>` would, never replaced by a
// file: a rename over it, as the superuser, would put a file where the system's device was.
// A file without any write permission is refused (EACCES), the superuser's saves included.
// Returns 0, or the errno of what failed.
int saveWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace base

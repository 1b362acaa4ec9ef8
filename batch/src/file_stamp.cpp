/*
 * Stamps a file as its size, "@", then its modification time in file_clock ticks, so a change in
 * size or time changes the stamp. A missing or non-regular file gives an empty stamp, and
 * lookAtWritten joins the stamps of several files with commas.
 */
#include "batch/file_stamp.h"

#include <QFile>

#include <chrono>
#include <sys/stat.h>

namespace batch {

QString fileStamp(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return fileStamp(info);
}

QString fileStamp(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return {};
    using namespace std::chrono;
    const auto modified = file_clock::from_sys(sys_time<nanoseconds>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
    return QStringLiteral("%1@%2").arg(info.st_size).arg(static_cast<qint64>(modified.time_since_epoch().count()));
}

WrittenFiles lookAtWritten(const QStringList& files)
{
    WrittenFiles written;
    QStringList stamps;
    for (const QString& file : files) {
        struct stat info {};
        const QString stamp = ::stat(QFile::encodeName(file).constData(), &info) == 0 ? fileStamp(info) : QString();
        // One missing file empties the whole stamp, keeping only the bytes counted up to it.
        if (stamp.isEmpty())
            return {{}, written.bytes};
        written.bytes += info.st_size;
        stamps.append(stamp);
    }
    written.stamps = stamps.join(',');
    return written;
}

}  // namespace batch

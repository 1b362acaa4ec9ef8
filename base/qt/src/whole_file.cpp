/*
 * Saves a whole file by one of two paths: regular or new files go through QSaveFile's
 * write-and-rename, while pipes, terminals and devices that stat finds are opened and written in
 * place by writeInto.
 */
#include "base/whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace {

// Loops because write may take only part of the buffer each time; open is called without O_CREAT,
// so it never makes a file.
int writeInto(const QByteArray& name, const QByteArray& bytes)
{
    const int file = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return errno;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(file);
            return error;
        }
        done += n;
    }
    return ::close(file) == 0 ? 0 : errno;
}

}  // namespace

int saveWholeFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return S_ISDIR(info.st_mode) ? EISDIR : writeInto(name, bytes);
        // A file nobody may write is left alone, whoever saves: the superuser's rename would
        // replace it all the same.
        if ((info.st_mode & 0222) == 0)
            return EACCES;
    }
    QSaveFile file(path);
    // Cleared first, so that a QSaveFile failure that leaves errno untouched reports EIO instead
    // of a stale code.
    errno = 0;
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return 0;
    return errno ? errno : EIO;
}

}  // namespace base

#include "shell/log_file.h"

#include "automation/error.h"
#include "base/system_error_text.h"

#include <cerrno>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace texmill {

namespace {

constexpr std::string_view errorSource = "texmill";

}  // namespace

LogFile::~LogFile() { close(); }

void LogFile::open(const std::filesystem::path& file)
{
    close();
    descriptor_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        const int why = errno;
        const std::int32_t number = why == EACCES || why == EPERM || why == EROFS
                                        ? automation::PermissionDenied
                                        : automation::PathFileAccessError;
        automation::raise(number, errorSource,
                          automation::standardDescription(number) + "：" + file.string() + "（" +
                              base::systemErrorText(why) + "）");
    }
    file_ = file;
}

void LogFile::writeLine(std::string_view text)
{
    if (!isOpen())
        automation::raise(automation::BadFileNameOrNumber, errorSource);
    // One write for the whole line: appends from one call never interleave with others.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    struct stat before {};
    const bool sized = ::fstat(descriptor_, &before) == 0;
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(descriptor_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int why = written < 0 ? errno : ENOSPC;
            // A part of a line would run into the next one: what this call wrote goes again. Should
            // that fail too, the error below still reports the line as not logged.
            if (sized && rest.size() < line.size())
                std::ignore = ::ftruncate(descriptor_, before.st_size);
            automation::raise(automation::DeviceIoError, errorSource,
                              automation::standardDescription(automation::DeviceIoError) + "：" + file_.string() +
                                  "（" + base::systemErrorText(why) + "）。未能记入日志的一行：" + std::string(text));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void LogFile::close()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

}  // namespace texmill

#include "shell/log_file.h"

#include "automation/error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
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
                              std::strerror(why) + "）");
    }
}

void LogFile::writeLine(std::string_view text)
{
    if (!isOpen())
        automation::raise(automation::BadFileNameOrNumber, errorSource);
    // One write for the whole line: appends from one call never interleave with others.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(descriptor_, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            automation::raise(automation::DeviceIoError, errorSource,
                              automation::standardDescription(automation::DeviceIoError) + "（" +
                                  std::strerror(errno) + "）");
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

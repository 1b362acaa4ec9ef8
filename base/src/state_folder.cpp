/*
 * Answers three questions from the file system and environment alone: whether a probe file can be
 * created in a folder, whether a folder holds the worker without the program, and where the user's
 * state folder is.
 */
#include "base/state_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace base {

bool isWritableFolder(const std::filesystem::path& folder)
{
    const std::filesystem::path probe = folder / ".texmill-writable";
    // A folder that already has the probe's name makes open fail, which reads as not writable.
    const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    ::close(file);
    ::unlink(probe.c_str());
    return true;
}

bool isInstalledPartsFolder(const std::filesystem::path& folder)
{
    // Passing an error_code makes exists return false on a failure instead of throwing.
    std::error_code ignored;
    return std::filesystem::exists(folder / "texmill-worker", ignored) &&
           !std::filesystem::exists(folder / "texmill", ignored);
}

std::filesystem::path userStateFolder()
{
    // The XDG rules ignore a relative value: it would depend on wherever the program started.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    if (stateHome && std::filesystem::path(stateHome).is_absolute())
        return std::filesystem::path(stateHome) / "texmill";
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the password entry, and to / if there is no entry.
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".local" / "state" / "texmill";
}

}  // namespace base

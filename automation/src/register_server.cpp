/*
 * Registers or unregisters a component library by running a separate helper program on it and
 * mapping how that helper ended to a result code. RegisterServer and UnregisterServer differ only
 * in the /u argument. Both turn any exception into a number instead of letting it escape. The wait
 * polls, so a helper that hangs is killed once the time limit passes.
 */
#include "automation/server.h"

#include "automation/error.h"
#include "tools/regsvr/exit_codes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <thread>

extern char** environ;

namespace automation {

namespace {

// The registration helper sits beside this library in the program folder.
std::filesystem::path helperPath()
{
    return libraryPathOf(reinterpret_cast<const void*>(&helperPath)).parent_path() / "texmill-regsvr";
}

std::int32_t runHelper(bool unregister, std::string_view szPath, int timeoutMs)
{
    if (szPath.empty())
        return 7;
    const std::string helper = helperPath().string();
    const std::string library(szPath);
    std::vector<char*> argv{const_cast<char*>(helper.c_str())};
    if (unregister)
        argv.push_back(const_cast<char*>("/u"));
    argv.push_back(const_cast<char*>(library.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 0;

    // Poll rather than block: the wait must end after the time limit whatever the helper does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The pause doubles from 200 microseconds up to a ceiling of 1 millisecond (200, 400, 800,
    // 1000, 1000…), so a quick helper is noticed early without a busy loop later.
    auto pause = std::chrono::microseconds(200);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            return InternalError;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The killed child is waited for so that it does not remain as a zombie process.
            waitpid(pid, &status, 0);
            return 3;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }

    if (!WIFEXITED(status))
        return InternalError;  // the registration crashed: not a success
    // Only a normal exit is examined further: each of the helper's exit codes maps to a result of
    // this function, and any code it does not know counts as an internal error.
    switch (WEXITSTATUS(status)) {
    case regsvr::EntryPointReturned: return 4;
    case regsvr::EntryPointFailed: return ResultRegistrationFailed;
    case regsvr::LoadFailed: return 1;
    case regsvr::NoEntryPoint: return 2;
    default: return InternalError;
    }
}

}  // namespace

std::int32_t RegisterServer(std::string_view szPath, int timeoutMs)
{
    try {
        return runHelper(false, szPath, timeoutMs);
    } catch (const Error& e) {
        return e.number();
    } catch (const std::exception&) {
        return InternalError;
    }
}

std::int32_t UnregisterServer(std::string_view szPath, int timeoutMs)
{
    try {
        return runHelper(true, szPath, timeoutMs);
    } catch (const Error& e) {
        return e.number();
    } catch (const std::exception&) {
        return InternalError;
    }
}

}  // namespace automation

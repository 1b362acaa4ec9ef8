#include "automation/testing/private_environment.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace automation::testing {

namespace {

std::filesystem::path& folder()
{
    static std::filesystem::path made;
    return made;
}

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

void setTo(const char* name, const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    ::setenv(name, path.c_str(), 1);
}

}  // namespace

std::filesystem::path usePrivateEnvironment()
{
    if (!folder().empty())
        return folder();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/texmill-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("texmill tests: cannot make a private folder");
        std::exit(2);
    }
    folder() = pattern;
    std::atexit(removeFolder);

    const std::filesystem::path home = folder() / "home";
    std::filesystem::create_directories(home);
    setTo("HOME", home);
    setTo("XDG_CONFIG_HOME", home / ".config" / "");
    setTo("XDG_STATE_HOME", home / ".local" / "state" / "");
    setTo("XDG_CACHE_HOME", home / ".cache" / "");
    setTo("XDG_DATA_HOME", home / ".local" / "share" / "");
    setTo("TEXMILL_REGISTRY", folder() / "registry.reg");
    // No machine-wide registry: what an installed copy registered must not leak into a test.
    ::setenv("TEXMILL_SYSTEM_REGISTRY", "", 1);
    // Widget tests run without a display; a caller that wants a real one can still choose it.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return folder();
}

const std::filesystem::path& privateEnvironmentFolder()
{
    return folder();
}

}  // namespace automation::testing

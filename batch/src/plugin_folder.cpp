#include "batch/plugin_folder.h"

#include "automation/server.h"

#include <filesystem>
#include <system_error>

namespace batch {

namespace {

// What RegisterServer answers when the library's own registration ran to its end.
constexpr int Registered = 4;

}  // namespace

std::vector<InstalledPlugin> registerInstalledPlugins(const QString& folder, int timeoutMs)
{
    std::vector<InstalledPlugin> plugins;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString(), error)) {
        if (!entry.is_directory(error))
            continue;
        const std::string name = entry.path().filename().string();
        const auto library = [&](const char* suffix) { return (entry.path() / (name + suffix)).string(); };
        // The control library is only tried once the object library has registered.
        int result = automation::RegisterServer(library(".dll"), timeoutMs);
        if (result == Registered)
            result = automation::RegisterServer(library("control.ocx"), timeoutMs);
        plugins.push_back({QString::fromStdString(name), result == Registered, result});
    }
    return plugins;
}

}  // namespace batch

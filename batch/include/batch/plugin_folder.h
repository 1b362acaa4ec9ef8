#pragma once

#include <QString>

#include <vector>

namespace batch {

// How long one plug-in library may take to register itself before it counts as failed.
inline constexpr int RegistrationTimeoutMs = 10000;

struct InstalledPlugin {
    QString name;
    bool registered = false;
    int result = 0;  // what RegisterServer answered for the library that decided it
};

// Registers both libraries of every plug-in folder under `folder` (NAME/NAME.dll, then
// NAME/NAMEcontrol.ocx), in the order the directory lists them, as the window does at start.
// A folder that cannot be read yields no plug-in.
std::vector<InstalledPlugin> registerInstalledPlugins(const QString& folder, int timeoutMs = RegistrationTimeoutMs);

}  // namespace batch

#pragma once

#include <QString>

#include <filesystem>

namespace texmill {

class frmMain;

// How long one plug-in library may take to register itself before it counts as failed.
inline constexpr int RegistrationTimeoutMs = 10000;

// What became of one plug-in folder at start-up, kept for the user to look at later: loaded
// (offered in the library) or not, and why not, as the log said it.
struct PluginLoad {
    QString name;
    bool loaded = false;
    QString reason;  // empty when loaded
};

// The caption of a plug-in's library entry: the first line of NAME.caption in its folder
// (UTF-8), which a plug-in may add to be shown under another name than its folder's; else the
// plug-in's name. A caption file that cannot be read, or that is not UTF-8, raises an error
// naming the file and why.
QString PluginCaption(const std::filesystem::path& pluginFolder, const QString& name);

// Registers both libraries of every folder under plug-ins/ beside the program, in the order in
// which the directory lists them, and offers in the library each plug-in whose two libraries
// registered. Each plug-in's outcome is logged and kept in the plug-in manager's load record.
// When the folder itself cannot be read, the user is told and the program ends.
void ScanPlugins(frmMain& window, int registrationTimeoutMs = RegistrationTimeoutMs);

}  // namespace texmill

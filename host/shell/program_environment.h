#pragma once

#include <filesystem>
#include <functional>

namespace texmill {

class frmMain;

// What the main window needs from outside itself. The running program uses the real things;
// tests put in their own, to watch the program end or a script be handed over without either
// happening.
struct ProgramEnvironment {
    // The folder that holds the program: logo/, plug-ins/, log.log, registerinfo.inf, ...
    std::filesystem::path programFolder;

    // Start-up step 6: registers the installed plug-ins and fills the plug-in library. The
    // plug-in host puts its scan here; while empty, nothing is scanned. A failed scan ends the
    // program itself, with frmMain::endProgramNow.
    std::function<void(frmMain&)> scanPlugins;

    // Ends the process at once with `exitCode`: no destructor, no closing step of the window.
    std::function<void(int exitCode)> endProcess;

    // Hands a registry script to the registry editor, which asks the user before importing it;
    // does not wait for it. Raises an automation error when the editor cannot be started.
    std::function<void(const std::filesystem::path& script)> openRegistryScript;

    // The environment of the program as started: its own folder, the real ending of the process
    // and the registry editor of the program folder.
    static ProgramEnvironment ofRunningProgram();
};

}  // namespace texmill

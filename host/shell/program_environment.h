#pragma once

#include <QString>

#include <filesystem>
#include <functional>

namespace texmill {

class frmMain;

// What the main window needs from outside itself. The running program uses the real things;
// tests put in their own, to watch the program end or a script be handed over without either
// happening.
struct ProgramEnvironment {
    // The folder that holds the program's parts: plug-ins/, texmill-regedit, ...
    std::filesystem::path programFolder;

    // Where the read-only data (logo/, registerinfo.inf), the state (log.log, register.reg) and
    // the previews go. An installed program has them apart from its parts; left empty, as
    // tests leave them, each is the program folder (preview/ in it), as in the build tree.
    std::filesystem::path dataFolder;
    std::filesystem::path stateFolder;
    std::filesystem::path previewFolder;

    std::filesystem::path dataFile(const std::filesystem::path& name) const;
    std::filesystem::path stateFile(const std::filesystem::path& name) const;
    std::filesystem::path previewFile(const std::filesystem::path& name) const;

    // The start-up log's line saying where the log, the scripts and the previews go when that is
    // not the program folder (an installed program); empty otherwise.
    QString whereStateGoes() const;

    // Start-up step 6: registers the installed plug-ins and fills the plug-in library. The
    // plug-in host puts its scan here; while empty, nothing is scanned. A failed scan ends the
    // program itself, with frmMain::endProgramNow.
    std::function<void(frmMain&)> scanPlugins;

    // Ends the process at once with `exitCode`: no destructor, no closing step of the window.
    std::function<void(int exitCode)> endProcess;

    // Hands a registry script to the registry editor, which asks the user before importing it;
    // does not wait for it. Raises an automation error when the editor cannot be started.
    std::function<void(const std::filesystem::path& script)> openRegistryScript;

    // The environment of the program as started: its installation layout, the real ending of the
    // process and the registry editor among its parts.
    static ProgramEnvironment ofRunningProgram();
};

}  // namespace texmill

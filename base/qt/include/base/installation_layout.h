#pragma once

#include <filesystem>

namespace base {

// Where the program's parts, its read-only data and its state are, for the program started from
// `programFolder` (the folder of its executable).
//
// In the build tree and in a portable copy everything is in the program folder. Installed, the
// executable is in <prefix>/bin, the parts in <prefix>/lib/texmill and the data in
// <prefix>/share/texmill. State stays in the program folder only when that folder holds the
// parts and is writable; otherwise it goes under the user's state and cache folders, since
// nothing may be written under the prefix.
struct InstallationLayout {
    std::filesystem::path partsFolder;    // texmill-worker, texmill-regsvr, texmill-regedit, plug-ins/
    std::filesystem::path dataFolder;     // logo/, registerinfo.inf, examples/
    std::filesystem::path stateFolder;    // log.log, register.reg
    std::filesystem::path previewFolder;  // previews, thrown away at will
    bool stateInProgramFolder = true;
};

// `programFolderWritable` is asked only of a folder that holds the parts itself.
InstallationLayout installationLayout(const std::filesystem::path& programFolder,
                                      bool (*programFolderWritable)(const std::filesystem::path&));

// The layout of the running program (QCoreApplication's folder). Creates no folder.
InstallationLayout runningInstallationLayout();

}  // namespace base

/*
 * Works out where parts, data, state and previews live for a given program folder. It first checks
 * whether the parts folder that the install rules place relative to bin/ holds an installed tree.
 * State goes in the program folder only when that folder is not installed and is writable;
 * otherwise it goes to the user's state and cache roots. The writability test is passed in so that
 * tests can stub it, and runningInstallationLayout supplies the real probe.
 */
#include "base/installation_layout.h"

#include "base/state_folder.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace base {

namespace {

// Relative to the installed bin/, as the install rules lay the tree out.
constexpr const char* partsFromProgram = TEXMILL_PARTS_FROM_PROGRAM;
constexpr const char* dataFromProgram = TEXMILL_DATA_FROM_PROGRAM;

// Qt 6.7 and later report the generic state location themselves; older Qt falls back to
// userStateFolder, which reads the XDG variables directly.
std::filesystem::path userStateRoot()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation).toStdString()) /
           "texmill";
#else
    return userStateFolder();
#endif
}

std::filesystem::path userCacheRoot()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString()) /
           "texmill";
}

}  // namespace

InstallationLayout installationLayout(const std::filesystem::path& programFolder,
                                      bool (*programFolderWritable)(const std::filesystem::path&))
{
    InstallationLayout layout;
    const std::filesystem::path installedParts = (programFolder / partsFromProgram).lexically_normal();
    const bool installed = isInstalledPartsFolder(installedParts);
    if (installed) {
        layout.partsFolder = installedParts;
        layout.dataFolder = (programFolder / dataFromProgram).lexically_normal();
    } else {
        layout.partsFolder = programFolder;
        layout.dataFolder = programFolder;
    }
    // An installed tree never keeps state, so the probe is not even called for it; the &&
    // short-circuits before programFolderWritable runs.
    layout.stateInProgramFolder = !installed && programFolderWritable(programFolder);
    if (layout.stateInProgramFolder) {
        layout.stateFolder = programFolder;
        layout.previewFolder = programFolder / "preview";
    } else {
        layout.stateFolder = userStateRoot();
        layout.previewFolder = userCacheRoot() / "preview";
    }
    return layout;
}

InstallationLayout runningInstallationLayout()
{
    return installationLayout(QCoreApplication::applicationDirPath().toStdString(), isWritableFolder);
}

}  // namespace base

/*
 * Resolves where the program's files live and builds the environment of the running program. The
 * three file helpers fall back to the program folder, or to preview/ inside it for previews,
 * whenever their own folder is empty. ofRunningProgram copies the folders from the installation
 * layout. It creates the state and preview folders when these lie outside the program folder. It
 * then fills the hooks with the real plug-in scan, the real end of the process and the launch of
 * the registry editor.
 */
#include "shell/program_environment.h"

#include "plugins/scan_plugins.h"

#include "automation/error.h"
#include "base/installation_layout.h"

#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace texmill {

namespace {

constexpr const char* registryEditorName = "texmill-regedit";

}  // namespace

std::filesystem::path ProgramEnvironment::dataFile(const std::filesystem::path& name) const
{
    // Example: with no data folder, the file "registerinfo.inf" resolves to the program folder
    // joined with "registerinfo.inf".
    return (dataFolder.empty() ? programFolder : dataFolder) / name;
}

std::filesystem::path ProgramEnvironment::stateFile(const std::filesystem::path& name) const
{
    return (stateFolder.empty() ? programFolder : stateFolder) / name;
}

std::filesystem::path ProgramEnvironment::previewFile(const std::filesystem::path& name) const
{
    return (previewFolder.empty() ? programFolder / "preview" : previewFolder) / name;
}

QString ProgramEnvironment::whereStateGoes() const
{
    // The result is empty both when no state folder is set and when state is kept beside the
    // program.
    if (stateFolder.empty() || stateFolder == programFolder)
        return {};
    return QStringLiteral("日志和注册脚本保存在 %1，预览保存在 %2")
        .arg(QString::fromStdString(stateFolder.string()), QString::fromStdString(previewFolder.string()));
}

ProgramEnvironment ProgramEnvironment::ofRunningProgram()
{
    const base::InstallationLayout layout = base::runningInstallationLayout();
    ProgramEnvironment environment;
    environment.programFolder = layout.partsFolder;
    environment.dataFolder = layout.dataFolder;
    environment.stateFolder = layout.stateFolder;
    environment.previewFolder = layout.previewFolder;
    if (!layout.stateInProgramFolder) {
        // A folder that cannot be made shows up as the failure to open the log in it, with the
        // reason; there is nothing better to say here.
        std::error_code ignored;
        std::filesystem::create_directories(layout.stateFolder, ignored);
        std::filesystem::create_directories(layout.previewFolder, ignored);
    }
    environment.scanPlugins = [](frmMain& window) { ScanPlugins(window); };
    environment.endProcess = [](int exitCode) {
        // _Exit runs no atexit handlers and does not flush C streams, so every output stream is
        // flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    };
    // The program folder is copied into the hook, so the hook keeps working after this environment
    // is copied or destroyed.
    environment.openRegistryScript = [folder = environment.programFolder](const std::filesystem::path& script) {
        const QString editor = QString::fromStdString((folder / registryEditorName).string());
        // startDetached does not wait for the editor; it returns false only when the editor cannot
        // be started, and that failure is raised as FileNotFound.
        if (!QProcess::startDetached(editor, {QString::fromStdString(script.string())}))
            automation::raise(automation::FileNotFound, "texmill",
                              "无法启动注册表编辑器：" + editor.toStdString());
    };
    return environment;
}

}  // namespace texmill

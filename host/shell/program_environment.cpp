#include "shell/program_environment.h"

#include "plugins/scan_plugins.h"

#include "automation/error.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace texmill {

namespace {

constexpr const char* registryEditorName = "texmill-regedit";

}  // namespace

ProgramEnvironment ProgramEnvironment::ofRunningProgram()
{
    ProgramEnvironment environment;
    environment.programFolder = QCoreApplication::applicationDirPath().toStdString();
    environment.scanPlugins = [](frmMain& window) { ScanPlugins(window); };
    environment.endProcess = [](int exitCode) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    };
    environment.openRegistryScript = [folder = environment.programFolder](const std::filesystem::path& script) {
        const QString editor = QString::fromStdString((folder / registryEditorName).string());
        if (!QProcess::startDetached(editor, {QString::fromStdString(script.string())}))
            automation::raise(automation::FileNotFound, "texmill",
                              "无法启动注册表编辑器：" + editor.toStdString());
    };
    return environment;
}

}  // namespace texmill

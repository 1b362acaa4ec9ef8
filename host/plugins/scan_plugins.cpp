#include "plugins/scan_plugins.h"

#include "plugins/plugin_manager.h"
#include "shell/common.h"
#include "shell/frm_main.h"

#include "automation/server.h"
#include "automation/widgets/dialogs.h"

#include <filesystem>

namespace texmill {

namespace {

const QString scanFailed = QStringLiteral("扫描插件失败，程序必须关闭。");

// What RegisterServer returns when the library's own registration ran to its end.
constexpr std::int32_t Registered = 4;
constexpr int scanFailedExitCode = 1;

QString outcome(const QString& name, bool loaded)
{
    return QStringLiteral("插件(") + name + (loaded ? QStringLiteral(")加载成功！") : QStringLiteral(")加载失败！"));
}

}  // namespace

void ScanPlugins(frmMain& window, int registrationTimeoutMs)
{
    try {
        for (const auto& folder : std::filesystem::directory_iterator(window.programFolder() / "plug-ins")) {
            if (!folder.is_directory())
                continue;  // files beside the plug-in folders are none of the scan's business
            const std::string name = folder.path().filename().string();
            const auto library = [&](const std::string& suffix) { return (folder.path() / (name + suffix)).string(); };
            // The control library is only tried once the object library has registered.
            std::int32_t result = automation::RegisterServer(library(".dll"), registrationTimeoutMs);
            if (result == Registered)
                result = automation::RegisterServer(library("control.ocx"), registrationTimeoutMs);
            const QString pluginName = QString::fromStdString(name);
            if (result == Registered)
                window.pluginManager().NewAvailablePlugin(pluginName);
            Common::AppendLog(window, outcome(pluginName, result == Registered), false);
        }
    } catch (const std::exception&) {
        try {
            Common::AppendLog(window, scanFailed, false);
        } catch (const std::exception&) {
            // The message box still tells the user, and the program ends all the same.
        }
        automation::dialogs().message(&window, scanFailed, QString::fromUtf8(ProgramTitle),
                                      automation::Dialogs::Buttons::Ok, automation::Dialogs::Icon::Critical);
        window.endProgramNow(scanFailedExitCode);
    }
}

}  // namespace texmill

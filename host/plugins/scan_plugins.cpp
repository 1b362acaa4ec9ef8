#include "plugins/scan_plugins.h"

#include "plugins/plugin_manager.h"
#include "shell/common.h"
#include "shell/frm_main.h"

#include "automation/server.h"
#include "automation/widgets/dialogs.h"
#include "base/system_error_text.h"

#include <QStringDecoder>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// Why a library did not register, from what RegisterServer returned.
QString registrationFailure(const std::string& library, std::int32_t result, int timeoutMs)
{
    QString why;
    switch (result) {
    case 0: why = QStringLiteral("无法启动注册程序texmill-regsvr"); break;
    case 1: why = QStringLiteral("无法加载，文件不存在或不是有效的共享库"); break;
    case 2: why = QStringLiteral("库中没有DllRegisterServer"); break;
    case 3: why = QStringLiteral("注册在") + QString::number(timeoutMs) + QStringLiteral("毫秒内没有完成，已被中止"); break;
    case 51: why = QStringLiteral("注册时异常终止"); break;
    case automation::ResultRegistrationFailed: why = QStringLiteral("库的DllRegisterServer报告注册失败"); break;
    default: why = QStringLiteral("注册报告失败（代码") + QString::number(result) + QStringLiteral("）"); break;
    }
    return QStringLiteral("插件库") + QString::fromStdString(library) + QStringLiteral("注册失败：") + why;
}

// The plug-in folders, in the order in which the directory lists them. A folder that cannot be
// read raises PathNotFound, with the system's reason and the folder.
std::vector<std::filesystem::path> pluginFolders(const std::filesystem::path& plugins)
{
    const auto cannotRead = [&](const std::error_code& error) {
        automation::raise(automation::PathNotFound, "texmill",
                          "无法读取插件文件夹" + plugins.string() + "：" + base::systemErrorText(error.value()));
    };
    std::error_code error;
    std::filesystem::directory_iterator entry(plugins, error);
    if (error)
        cannotRead(error);
    std::vector<std::filesystem::path> folders;
    for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // Files beside the plug-in folders, and links that lead nowhere, are none of the scan's
        // business.
        std::error_code notAFolder;
        if (entry->is_directory(notAFolder))
            folders.push_back(entry->path());
    }
    if (error)
        cannotRead(error);
    return folders;
}

}  // namespace

QString PluginCaption(const std::filesystem::path& pluginFolder, const QString& name)
{
    const std::filesystem::path file = pluginFolder / (name.toStdString() + ".caption");
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT)
        return name;
    // A caption is one short line; whatever follows it is no business of the library panel.
    char start[256];
    const ssize_t length = descriptor < 0 ? -1 : ::read(descriptor, start, sizeof start);
    const int error = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    if (length < 0)
        automation::raise(automation::PathFileAccessError, "texmill",
                          "无法读取插件名称文件" + file.string() + "：" + base::systemErrorText(error));
    QByteArray line(start, length);
    if (const qsizetype end = line.indexOf('\n'); end >= 0)
        line.truncate(end);
    else if (length == sizeof start)
        automation::raise(automation::InvalidFileFormat, "texmill",
                          "插件名称文件" + file.string() + "的第一行太长（最多" + std::to_string(sizeof start - 1) + "字节）");
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString caption = QString(utf8(line)).trimmed();
    if (utf8.hasError())
        automation::raise(automation::InvalidFileFormat, "texmill", "插件名称文件" + file.string() + "不是UTF-8文本");
    return caption.isEmpty() ? name : caption;
}

void ScanPlugins(frmMain& window, int registrationTimeoutMs)
{
    PluginManager& plugins = window.pluginManager();
    try {
        for (const std::filesystem::path& folder : pluginFolders(window.programFolder() / "plug-ins")) {
            const std::string name = folder.filename().string();
            PluginLoad load{.name = QString::fromStdString(name), .loaded = false, .reason = {}};
            // The control library is only tried once the object library has registered.
            for (const char* suffix : {".dll", "control.ocx"}) {
                const std::string library = (folder / (name + suffix)).string();
                const std::int32_t result = automation::RegisterServer(library, registrationTimeoutMs);
                if (result != Registered) {
                    load.reason = registrationFailure(library, result, registrationTimeoutMs);
                    Common::AppendLog(window, load.reason, false);
                    break;
                }
            }
            if (load.reason.isEmpty()) {
                QString caption = load.name;
                try {
                    caption = PluginCaption(folder, load.name);
                } catch (const automation::Error& unreadable) {
                    // The plug-in works all the same; it keeps its folder's name.
                    Common::AppendLog(window, QString::fromStdString(unreadable.description()), false);
                }
                // A plug-in whose library entry cannot be shown (its icon is missing, say) is
                // not offered either; NewAvailablePlugin has logged why.
                load.loaded = plugins.NewAvailablePlugin(load.name, caption, &load.reason) == 1;
            }
            Common::AppendLog(window, outcome(load.name, load.loaded), false);
            plugins.recordLoad(std::move(load));
        }
    } catch (const std::exception& failure) {
        try {
            Common::AppendLog(window, QString::fromStdString(Common::AsAutomationError(failure).description()), false);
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

#include "bridge/photoshop_support.h"

#include "bridge/registration_script.h"
#include "shell/common.h"
#include "shell/frm_main.h"

#include "automation/server.h"
#include "automation/widgets/dialogs.h"

#include <filesystem>
#include <system_error>

namespace texmill {

namespace {

const QString instanceCreated = QStringLiteral("创建PHOTOSHOP实例成功，正在检测PHOTOSHOP版本...");
const QString checkPassed = QStringLiteral("PHOTOSHOP检测顺利通过！");
const QString registrationIncomplete =
    QStringLiteral("PHOTOSHOP注册信息不完全，请手动指定PHOTOSHOP路径并由程序修复PHOTOSHOP注册信息。");
const QString chooseEngineFolder = QStringLiteral("请选择PhotoShop安装目录,也就是Photoshop.exe所在目录。");
const QString pleaseWait = QStringLiteral("请稍候。");
const QString agreeAndRestart =
    QStringLiteral("请在接下来的注册表输入请求中，选择同意并重新启动程序。程序即将自动关闭。");
const QString creationFailed = QStringLiteral("创建PHOTOSHOP实例失败，请确定已经安装PHOTOSHOP CS2(9.0)。");
const QString creationFailedExiting =
    QStringLiteral("创建PHOTOSHOP实例失败，请确定已经安装PHOTOSHOP CS2(9.0)。程序即将退出。");
const QString noFolderChosen = QStringLiteral("没有选择PHOTOSHOP安装目录，注册信息没有修复。");

// The library that the template registers in the chosen folder: a folder without it would give
// a registration that points nowhere.
constexpr const char* engineLibrary = "imaging.so";

constexpr int repairedExitCode = 0;
constexpr int failedExitCode = 1;

QString noEngineIn(const QString& folder)
{
    return QStringLiteral("文件夹“") + folder + QStringLiteral("”中没有imaging.so，不是PHOTOSHOP安装目录，请重新选择。");
}

QString editorNotStarted(const std::filesystem::path& script)
{
    return QStringLiteral("无法启动注册表编辑器texmill-regedit，注册信息没有修复。修复脚本已保存为") +
           QString::fromStdString(script.string()) +
           QStringLiteral("，请用注册表编辑器导入它，然后重新启动程序。程序即将退出。");
}

// The reason of a failure as a log line: its description, which names what failed; the
// component that raised it is of no use to the user.
QString reasonOf(const std::exception& failure)
{
    return QStringLiteral("原因：") + QString::fromStdString(Common::AsAutomationError(failure).description());
}

bool holdsEngine(const QString& folder)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(std::filesystem::path(folder.toStdString()) / engineLibrary, ignored);
}

}  // namespace

PhotoshopSupport::PhotoshopSupport(frmMain& window) : window_(window) {}

automation::Value PhotoshopSupport::CreatePhotoshopRef()
{
    try {
        application_ = automation::createObject("Photoshop.Application");
        Common::AppendLog(window_, instanceCreated, false);
        if (TestPhotoshop())
            return application_;
        repairRegistration();
        return {};
    } catch (const std::exception& failure) {
        endAfterFailure(reasonOf(failure));
        return {};
    }
}

bool PhotoshopSupport::TestPhotoshop()
{
    try {
        automation::createObject("Photoshop.PNGSaveOptions");
    } catch (const automation::Error&) {
        return false;
    }
    Common::AppendLog(window_, checkPassed, true);
    return true;
}

void PhotoshopSupport::repairRegistration()
{
    Common::AppendLog(window_, registrationIncomplete, false);
    message(registrationIncomplete);
    // A cancelled question writes nothing: a script for no folder would register an engine
    // that is nowhere and leave the registry broken for good.
    const std::optional<QString> folder = askForEngineFolder();
    if (!folder) {
        endAfterFailure(noFolderChosen);
        return;
    }
    const std::string escapedFolder = escapeForRegistryScript(folder->toUtf8().toStdString());
    Common::AppendLog(window_, pleaseWait, false);

    const std::filesystem::path script = window_.environment().stateFile("register.reg");
    writeRegistrationScript(window_.environment().dataFile("registerinfo.inf"), script, escapedFolder);
    message(agreeAndRestart);
    try {
        window_.environment().openRegistryScript(script);
    } catch (const std::exception& failure) {
        // The script is there all the same; the user can import it by hand.
        log(reasonOf(failure));
        log(editorNotStarted(script));
        message(editorNotStarted(script));
        window_.endProgramNow(failedExitCode);
        return;
    }
    window_.endProgramNow(repairedExitCode);
}

std::optional<QString> PhotoshopSupport::askForEngineFolder()
{
    for (;;) {
        const QString folder = Common::BrowseForFolder(window_, chooseEngineFolder);
        if (folder.isEmpty())
            return std::nullopt;
        if (holdsEngine(folder))
            return folder;
        message(noEngineIn(folder));
    }
}

void PhotoshopSupport::endAfterFailure(const QString& reason)
{
    log(reason);
    log(creationFailed);
    message(creationFailedExiting);
    window_.endProgramNow(failedExitCode);
}

void PhotoshopSupport::log(const QString& line)
{
    try {
        Common::AppendLog(window_, line, false);
    } catch (const std::exception&) {
        // The message box still tells the user, and the program ends all the same.
    }
}

void PhotoshopSupport::message(const QString& text)
{
    automation::dialogs().message(&window_, text, QString::fromUtf8(ProgramTitle), automation::Dialogs::Buttons::Ok,
                                  automation::Dialogs::Icon::None);
}

}  // namespace texmill

#include "bridge/photoshop_support.h"

#include "bridge/registration_script.h"
#include "shell/common.h"
#include "shell/frm_main.h"

#include "automation/server.h"
#include "automation/widgets/dialogs.h"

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

constexpr int repairedExitCode = 0;
constexpr int failedExitCode = 1;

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
    } catch (const std::exception&) {
        try {
            Common::AppendLog(window_, creationFailed, false);
        } catch (const std::exception&) {
            // The message box still tells the user, and the program ends all the same.
        }
        message(creationFailedExiting);
        window_.endProgramNow(failedExitCode);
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
    const QString folder = Common::BrowseForFolder(window_, chooseEngineFolder);
    const std::string escapedFolder = escapeForRegistryScript(folder.toUtf8().toStdString());
    Common::AppendLog(window_, pleaseWait, false);

    const std::filesystem::path script = window_.programFolder() / "register.reg";
    writeRegistrationScript(window_.programFolder() / "registerinfo.inf", script, escapedFolder);
    message(agreeAndRestart);
    window_.environment().openRegistryScript(script);
    window_.endProgramNow(repairedExitCode);
}

void PhotoshopSupport::message(const QString& text)
{
    automation::dialogs().message(&window_, text, QString::fromUtf8(ProgramTitle), automation::Dialogs::Buttons::Ok,
                                  automation::Dialogs::Icon::None);
}

}  // namespace texmill

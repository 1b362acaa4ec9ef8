// texmill-regedit [/s] script.reg
//
// Imports a registry script into the user's registry. Without /s it asks first and reports the
// outcome in a message box; with /s (or -s) it asks nothing, and a failure goes to stderr.
// Exit code: 0 imported, 1 not imported (declined or failed), 2 wrong command line.

#include "automation/registry.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QTranslator>

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* title = "注册表编辑器";
constexpr const char* usage = "用法：texmill-regedit [/s] 脚本.reg";

struct CommandLine {
    bool silent = false;
    std::filesystem::path script;
    bool wellFormed = true;
};

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "/s") == 0 || std::strcmp(argument, "/S") == 0 ||
            std::strcmp(argument, "-s") == 0 || std::strcmp(argument, "-S") == 0) {
            line.silent = true;
        } else if (line.script.empty() && *argument) {
            line.script = argument;
        } else {
            line.wellFormed = false;
        }
    }
    if (line.script.empty()) line.wellFormed = false;
    return line;
}

// Scripts and tests run without a display, so the silent import never starts Qt.
int importSilently(const std::filesystem::path& script)
{
    try {
        automation::registry::importScript(script);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "texmill-regedit: " << error.what() << '\n';
        return 1;
    }
}

int importAfterAsking(const std::filesystem::path& script)
{
    const QString shownScript = QString::fromStdString(script.string());
    const auto answer = QMessageBox::question(
        nullptr, title,
        QStringLiteral("添加信息可能会无意中更改或删除值并导致组件无法正常工作。\n\n确实要将“%1”中的项添加到注册表中吗？")
            .arg(shownScript),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return 1;
    try {
        automation::registry::importScript(script);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, title,
                              QStringLiteral("无法导入“%1”：%2").arg(shownScript, QString::fromUtf8(error.what())));
        return 1;
    }
    QMessageBox::information(nullptr, title, QStringLiteral("“%1”中包含的项和值已成功添加到注册表中。").arg(shownScript));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const CommandLine commandLine = parseCommandLine(argc, argv);
    if (commandLine.silent) {
        if (!commandLine.wellFormed) {
            std::cerr << usage << '\n';
            return 2;
        }
        return importSilently(commandLine.script);
    }

    QApplication application(argc, argv);
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    if (!commandLine.wellFormed) {
        std::cerr << usage << '\n';
        QMessageBox::warning(nullptr, title, QString::fromUtf8(usage));
        return 2;
    }
    return importAfterAsking(commandLine.script);
}

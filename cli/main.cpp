// texmill-batch: runs a chain of effect plug-ins over a folder of PNG textures, without the
// window, in parallel worker processes.
#include "batch_command.h"
#include "command_line.h"

#include "base/chinese_translations.h"
#include "base/installation_layout.h"
#include "base/program_version.h"
#include "base/state_folder.h"

#include <QCoreApplication>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <memory>

namespace {

// A graphical application object, from the library that alone links the widgets, among the
// program's parts; empty, with the reason told, when it cannot be loaded. Asked before any
// application object exists, so the program's folder is the one its executable is in.
std::unique_ptr<QCoreApplication> widgetApplication(int& argc, char** argv)
{
    std::error_code error;
    const std::filesystem::path programFolder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::string library =
        (base::installationLayout(programFolder, base::isWritableFolder).partsFolder / "texmill-batch-widgets.so").string();
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Make = QCoreApplication* (*)(int*, char**);
    const auto make = handle ? reinterpret_cast<Make>(::dlsym(handle, "texmillWidgetApplication")) : nullptr;
    if (!make) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "texmill-batch: 无法加载控件支持库“%s”：%s\n", library.c_str(), why ? why : "");
        return nullptr;
    }
    return std::unique_ptr<QCoreApplication>(make(&argc, argv));
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // A link built on the command line asks its parameter control for its untouched values, and
    // controls are widgets: only then is a graphical application object made, without a display.
    std::unique_ptr<QCoreApplication> application;
    if (arguments.contains("--link") || std::any_of(arguments.begin(), arguments.end(), [](const QString& a) { return a.startsWith("--link="); })) {
        application = widgetApplication(argc, argv);
        if (!application)
            return cli::BadUsage;
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName("texmill-batch");
    QCoreApplication::setApplicationVersion(QString::fromUtf8(base::programVersion()));
    base::installChineseTranslations(*application);

    cli::CommandLine line;
    try {
        line = cli::parseCommandLine(arguments);
    } catch (const cli::UsageError& error) {
        std::fprintf(stderr, "texmill-batch: %s\n（texmill-batch --help 显示用法）\n", error.what());
        return cli::BadUsage;
    }
    if (line.help) {
        std::fputs(cli::helpText().toUtf8().constData(), stdout);
        return cli::AllDone;
    }
    if (line.version) {
        std::printf("texmill-batch %s\n", base::programVersion());
        return cli::AllDone;
    }
    return cli::runBatchCommand(line);
}

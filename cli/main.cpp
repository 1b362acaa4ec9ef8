// texmill-batch: runs a chain of effect plug-ins over a folder of PNG textures, without the
// window, in parallel worker processes.
#include "batch_command.h"
#include "command_line.h"

#include "base/chinese_translations.h"
#include "base/program_version.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // A link built on the command line asks its parameter control for its untouched values, and
    // controls are widgets: only then is a graphical application object made, without a display.
    std::unique_ptr<QCoreApplication> application;
    if (arguments.contains("--link") || std::any_of(arguments.begin(), arguments.end(), [](const QString& a) { return a.startsWith("--link="); })) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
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

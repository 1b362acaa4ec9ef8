// Texmill: batch-edits game textures through a chain of effect plug-ins.

#include "shell/frm_main.h"
#include "base/chinese_translations.h"
#include "base/program_version.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before the window's application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("texmill %s\n", base::programVersion());
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromUtf8(base::programVersion()));
    base::installChineseTranslations(application);

    texmill::frmMain window(texmill::ProgramEnvironment::ofRunningProgram());
    if (!window.load())
        return 1;  // not reached: a start-up that fails ends the process itself
    window.show();
    return application.exec();
}

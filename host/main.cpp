// Texmill: batch-edits game textures through a chain of effect plug-ins.

#include "shell/frm_main.h"
#include "base/chinese_translations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    base::installChineseTranslations(application);

    texmill::frmMain window(texmill::ProgramEnvironment::ofRunningProgram());
    if (!window.load())
        return 1;  // not reached: a start-up that fails ends the process itself
    window.show();
    return application.exec();
}

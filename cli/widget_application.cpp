// Loaded by texmill-batch only for a chain built with --link, whose plug-ins' parameter
// controls are widgets: every other run of the command starts without the graphical libraries,
// which took most of its start-up.
#include <QApplication>

#include <cstdlib>

extern "C" Q_DECL_EXPORT QCoreApplication* texmillWidgetApplication(int* argc, char** argv)
{
    // The controls are only asked for their values: no display is needed, nor used if there is one.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(*argc, argv);
}

// What one line logged to the shown window costs, by how many lines the on-screen log already
// holds: an append must cost the same whatever the log holds, up to and at its cap.

#include "support/test_program.h"

#include "shell/common.h"

#include "automation/testing/private_environment.h"

#include <QApplication>
#include <QListWidget>

#include <chrono>
#include <cstdio>

using namespace texmill;

int main(int argc, char** argv)
{
    automation::testing::usePrivateEnvironment();
    QApplication application(argc, argv);
    constexpr int appendsPerFigure = 500;
    std::printf("%12s %18s\n", "log lines", "microseconds/line");
    for (const int held : {0, 4000, 16000, Common::MaxLogEntries}) {
        texmill::testing::TestProgram program;
        auto window = program.startWindow();
        // Filled behind AppendLog's back: only the appends measured below are its own.
        QStringList filler;
        for (int i = window->List1->count(); i < held; ++i)
            filler.append(QString::number(i));
        window->List1->addItems(filler);
        QApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < appendsPerFigure; ++i)
            Common::AppendLog(*window, QStringLiteral("第%1行").arg(i), false);
        QApplication::processEvents();  // whatever the appends left for the event loop counts too
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        std::printf("%12d %18.1f\n", held, spent.count() / appendsPerFigure);
    }
    return 0;
}

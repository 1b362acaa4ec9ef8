// Draws the README's picture of the window: the real window on a folder of textures with a
// chain loaded from a chain file and a preview through the whole chain on show beside it, as
// a user has it after a few clicks, grabbed from the screen it is shown on (Xvfb, in
// scripts/screenshot.sh).
//
// texmill-screenshot PROGRAM_FOLDER INPUT_FOLDER OUTPUT_FOLDER CHAIN_FILE PICTURE_NAME SHOT.png [PLUG-IN...]
//
// The plug-ins named last are added to the loaded chain as a click on their library entries
// adds them, with their controls' own values.

#include "plugins/plugin_manager.h"
#include "shell/common.h"
#include "shell/frm_main.h"
#include "viewer/picture_viewer.h"

#include "base/chinese_translations.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int borderWidth = 1;
constexpr int gap = 16;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "用法：texmill-screenshot 程序文件夹 输入文件夹 输出文件夹 处理链文件 源文件名 截图.png [插件...]\n");
        return 2;
    }
    QApplication application(argc, argv);
    base::installChineseTranslations(application);

    // The build's program folder, as scripts/run.sh starts it: parts, data and state in one.
    texmill::ProgramEnvironment environment = texmill::ProgramEnvironment::ofRunningProgram();
    environment.programFolder = argv[1];
    environment.dataFolder.clear();
    environment.stateFolder.clear();
    environment.previewFolder.clear();
    texmill::frmMain window(environment);
    if (!window.load())
        return 1;
    window.move(0, 0);
    window.show();

    // What the user does: the two folders, 打开链, more links from the library, a texture
    // chosen in the list.
    window.Text1->setText(QString::fromLocal8Bit(argv[2]));
    window.listInput();
    window.Text2->setText(QString::fromLocal8Bit(argv[3]));
    texmill::PluginManager& plugins = window.pluginManager();
    if (!plugins.OpenChain(QString::fromLocal8Bit(argv[4])))
        return 1;
    for (int k = 7; k < argc; ++k) {
        const int before = plugins.Plugins()->count();
        plugins.CreatePlugin(QString::fromLocal8Bit(argv[k]));
        if (plugins.Plugins()->count() == before) {
            std::fprintf(stderr, "无法添加插件 %s（见日志）\n", argv[k]);
            return 1;
        }
    }
    const auto chosen = window.List2->findItems(QString::fromLocal8Bit(argv[5]), Qt::MatchExactly);
    if (chosen.isEmpty()) {
        std::fprintf(stderr, "输入文件夹中没有 %s\n", argv[5]);
        return 1;
    }
    window.List2->setCurrentItem(chosen.first());

    const QString source = texmill::Common::SelectedSourcePath(window);
    const QString preview = plugins.PreviewToIndex(static_cast<std::int16_t>(plugins.Plugins()->count()));
    auto* viewer = new texmill::PictureViewer(&window);
    if (preview.isEmpty() || !viewer->setPic(preview, source))
        return 1;
    viewer->setModal(false);
    viewer->resize(380, 380);
    viewer->setZoom(3.0);  // zoomed in, as one looks at a small texture's edge
    viewer->show();
    viewer->move(window.frameGeometry().right() + 1, 0);

    const QString shot = QString::fromLocal8Bit(argv[6]);
    int status = 1;
    QTimer::singleShot(1500, [&] {
        // The two windows side by side on a plain ground, the picture window level with the
        // chain area, each in a thin border, since Xvfb draws no window frames.
        QScreen* screen = window.screen();
        const QRect main = window.frameGeometry();
        const QRect picture = viewer->frameGeometry();
        const QPoint pictureAt(main.width() + 2 * borderWidth + gap, window.Frame1->mapTo(&window, QPoint()).y());
        QImage composed(pictureAt.x() + picture.width() + borderWidth * 2,
                         std::max(main.height(), pictureAt.y() + picture.height()) + borderWidth * 2, QImage::Format_RGB32);
        composed.fill(QColor(0xe8, 0xe8, 0xe8));
        QPainter painter(&composed);
        const auto place = [&](const QRect& from, QPoint at) {
            painter.fillRect(QRect(at, from.size() + QSize(2 * borderWidth, 2 * borderWidth)), QColor(0x60, 0x60, 0x60));
            painter.drawPixmap(at + QPoint(borderWidth, borderWidth),
                               screen->grabWindow(0, from.x(), from.y(), from.width(), from.height()));
        };
        place(main, QPoint());
        place(picture, pictureAt);
        painter.end();
        status = composed.save(shot) ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "无法写入 %s\n", argv[6]);
        application.quit();
    });
    application.exec();
    // Ends as the window's own closing would, without logging a closing line.
    std::fflush(nullptr);
    std::_Exit(status);
}

#include "viewer/picture_viewer.h"

#include "shell/twips.h"

#include "automation/widgets/dialogs.h"

#include <QHideEvent>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace texmill {

namespace {

// The window opens with this client area, whatever size it was last left at.
constexpr float clientWidthTwips = 3945;
constexpr float clientHeightTwips = 2610;

}  // namespace

PictureViewer::PictureViewer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PictureViewer"));
    setAccessibleDescription(QStringLiteral("PictureViewer"));
    setWindowTitle(QStringLiteral("PictureViewer"));
    setModal(true);
}

bool PictureViewer::setPic(const QString& path)
{
    if (!loaded_ && !load())
        return false;
    // The drawing surface: a window the system will not give cannot show anything.
    create();
    if (!windowHandle()) {
        failure(QStringLiteral("出现错误！"), QStringLiteral("错误"));
        return false;
    }
    pic_ = path;
    picture_ = QImage();  // one picture at a time, the new one in place of the old
    if (!path.isEmpty()) {  // a failed preview hands over no path at all
        QImageReader reader(path);
        picture_ = reader.read();  // no picture in the file: an empty window, and nothing to report
    }
    update();
    return true;
}

bool PictureViewer::load()
{
    // Every picture the program shows is a PNG; without a reader for it nothing can be shown.
    if (!QImageReader::supportedImageFormats().contains("png")) {
        failure(QStringLiteral("加载GDI+失败！"), QStringLiteral("加载错误"));
        return false;
    }
    resize(twipsToPixels(clientWidthTwips), twipsToPixels(clientHeightTwips));
    loaded_ = true;
    return true;
}

void PictureViewer::failure(const QString& text, const QString& title)
{
    automation::dialogs().message(this, text, title, automation::Dialogs::Buttons::Ok,
                                  automation::Dialogs::Icon::Critical);
    picture_ = QImage();
    pic_.clear();
    loaded_ = false;
    hide();
}

void PictureViewer::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

void PictureViewer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opening centres the window; restoring it from the task bar (a spontaneous show) leaves it
    // where the user had it.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void PictureViewer::hideEvent(QHideEvent* event)
{
    // Closing lets the picture go; the next use opens the window afresh. Minimising hides the
    // window too (a spontaneous hide): the picture must still be there when it is restored.
    if (!event->spontaneous()) {
        picture_ = QImage();
        pic_.clear();
        loaded_ = false;
    }
    QDialog::hideEvent(event);
}

}  // namespace texmill

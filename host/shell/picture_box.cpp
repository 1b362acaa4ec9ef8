/*
 * Paints a framed picture box and loads picture files into images. Each setter stores its value
 * and calls update, which repaints. Painting fills the background, draws the image clipped to the
 * contents rectangle, and then lets QFrame draw its border. A focus frame is drawn over all of
 * that last.
 */
#include "shell/picture_box.h"

#include "automation/error.h"

#include <QImageReader>
#include <QPainter>
#include <QPen>

#include <system_error>

namespace texmill {

namespace {

constexpr int focusFrameWidth = 2;

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {}

void PictureBox::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void PictureBox::setBackground(const QColor& colour)
{
    background_ = colour;
    update();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        const QRect inside = contentsRect();
        if (background_.isValid())
            painter.fillRect(inside, background_);
        if (!picture_.isNull()) {
            painter.setClipRect(inside);
            painter.drawImage(inside.topLeft(), picture_);
        }
    }
    QFrame::paintEvent(event);  // the border, over the picture's edge
    // A box that reacts to a click takes the keyboard's focus too, and shows it plainly.
    if (hasFocus()) {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), focusFrameWidth));
        // The inset of 1 keeps the 2-pixel pen, which is centred on the rectangle's edge, inside
        // the widget.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

QImage loadPictureFile(const std::filesystem::path& file)
{
    const std::string shownPath = file.string();
    std::error_code error;
    // The error_code form reports a filesystem failure as "not a regular file" instead of
    // throwing, so a folder path also raises FileNotFound.
    if (!std::filesystem::is_regular_file(file, error))
        automation::raise(automation::FileNotFound, "texmill",
                          automation::standardDescription(automation::FileNotFound) + "：" + shownPath);
    QImageReader reader(QString::fromStdString(shownPath));
    const QImage picture = reader.read();
    // A null image means the reader failed, and its own reason is added to the message.
    if (picture.isNull())
        automation::raise(automation::InvalidPicture, "texmill", "图片无效：" + shownPath + "（" + reader.errorString().toStdString() + "）");
    return picture;
}

}  // namespace texmill

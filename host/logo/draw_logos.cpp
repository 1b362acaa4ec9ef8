// Draws the program's two logo pictures, vidi.jpg and harvix.jpg, into the folder given on the
// command line. Run at build time, so the pictures are made by this project, not shipped.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The size of the logo boxes of the main window, in pixels.
constexpr int logoWidth = 200;
constexpr int logoHeight = 50;

QImage drawVidi()
{
    QImage picture(logoWidth, logoHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, logoWidth, logoHeight);
    sky.setColorAt(0, QColor(0x1d, 0x2b, 0x53));
    sky.setColorAt(1, QColor(0x12, 0x6e, 0x82));
    painter.fillRect(picture.rect(), sky);

    // An eye: two arcs and a pupil.
    QPainterPath eye;
    eye.moveTo(8, 25);
    eye.quadTo(28, 5, 48, 25);
    eye.quadTo(28, 45, 8, 25);
    painter.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 3));
    painter.drawPath(eye);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QPointF(28, 25), 6, 6);

    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(30);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(58, 0, logoWidth - 58, logoHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("VIDI"));
    return picture;
}

QImage drawHarvix()
{
    QImage picture(logoWidth, logoHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(picture.rect(), QColor(0xf4, 0xf1, 0xea));

    // A tile of texture: a small chequered square.
    constexpr int cell = 9;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            painter.fillRect(8 + column * cell, 7 + row * cell, cell, cell,
                             (row + column) % 2 ? QColor(0x5b, 0x8c, 0x3a) : QColor(0xa3, 0xc9, 0x6b));

    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(28);
    font.setItalic(true);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x3a, 0x3a, 0x3a));
    painter.drawText(QRect(56, 0, logoWidth - 56, logoHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Harvix"));
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: texmill-draw-logos <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool saved = drawVidi().save(folder + QStringLiteral("/vidi.jpg"), "JPEG", 92) &&
                       drawHarvix().save(folder + QStringLiteral("/harvix.jpg"), "JPEG", 92);
    if (!saved) {
        std::fprintf(stderr, "texmill-draw-logos: cannot write the logos into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

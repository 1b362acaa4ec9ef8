// Draws a small folder of game textures to try the program on: RGBA pictures on transparent
// backgrounds, a few shapes each with soft edges, and one with a hole through it, so that a
// glow has an outside and an inside to follow.
//
// Usage: texmill-draw-sample-textures FOLDER

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

QImage canvas(int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    return picture;
}

// A shape filled with `colour` whose edge fades out over `softness` pixels: the shape drawn
// with wide, thin outlines stacked from the outside in.
void softShape(QPainter& painter, const QPainterPath& shape, QColor colour, int softness)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, colour);
    for (int step = softness; step >= 1; --step) {
        QColor edge = colour;
        edge.setAlphaF(colour.alphaF() / static_cast<float>(softness + 1));
        painter.strokePath(shape, QPen(edge, 2.0 * step));
    }
}

QImage crate()
{
    QImage picture = canvas(64, 64);
    QPainter painter(&picture);
    QPainterPath box;
    box.addRoundedRect(QRectF(12, 12, 40, 40), 6, 6);
    softShape(painter, box, QColor(176, 112, 48), 3);
    painter.setPen(QPen(QColor(110, 66, 24), 3));
    painter.drawLine(16, 16, 48, 48);
    painter.drawLine(48, 16, 16, 48);
    return picture;
}

QImage ring()
{
    QImage picture = canvas(72, 72);
    QPainter painter(&picture);
    QPainterPath donut;
    donut.addEllipse(QPointF(36, 36), 26, 26);
    donut.addEllipse(QPointF(36, 36), 12, 12);  // the hole: odd-even filling leaves it empty
    softShape(painter, donut, QColor(230, 190, 40), 2);
    return picture;
}

QImage gem()
{
    QImage picture = canvas(48, 64);
    QPainter painter(&picture);
    QPainterPath diamond;
    diamond.moveTo(24, 8);
    diamond.lineTo(40, 28);
    diamond.lineTo(24, 56);
    diamond.lineTo(8, 28);
    diamond.closeSubpath();
    QRadialGradient shine(QPointF(20, 24), 30);
    shine.setColorAt(0, QColor(160, 255, 220));
    shine.setColorAt(1, QColor(20, 140, 110));
    painter.setRenderHint(QPainter::Antialiasing);
    softShape(painter, diamond, QColor(20, 140, 110), 2);
    painter.fillPath(diamond, shine);
    return picture;
}

QImage leaf()
{
    QImage picture = canvas(80, 48);
    QPainter painter(&picture);
    QPainterPath blade;
    blade.moveTo(10, 24);
    blade.cubicTo(30, 0, 56, 4, 70, 24);
    blade.cubicTo(56, 44, 30, 48, 10, 24);
    softShape(painter, blade, QColor(70, 160, 50, 230), 4);
    painter.setPen(QPen(QColor(40, 100, 30), 1.5));
    painter.drawLine(QPointF(12, 24), QPointF(66, 24));
    return picture;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::pair<const char*, std::function<QImage()>> textures[] = {
        {"crate.png", crate}, {"ring.png", ring}, {"gem.png", gem}, {"leaf.png", leaf}};
    for (const auto& [name, draw] : textures) {
        const QString path = folder + "/" + name;
        if (!draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

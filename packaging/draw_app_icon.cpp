// Draws the program's icon for the desktop's icon theme: a chequered texture tile with a
// golden glow around it, the program's own work in one picture. Run at build time for every
// size the theme holds, so that each is drawn for its size instead of scaled from another.
// Usage: texmill-draw-app-icon <theme folder> <size>...  writes <size>x<size>/apps/texmill.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace {

QImage drawIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    QRadialGradient glow(QPointF(s / 2, s / 2), s / 2);
    glow.setColorAt(0.55, QColor(0xff, 0xd7, 0x00, 220));
    glow.setColorAt(1.0, QColor(0xff, 0xd7, 0x00, 0));
    painter.fillRect(icon.rect(), glow);

    // The tile: four by four cells, fewer at the smallest sizes where cells would blur.
    const int cells = size < 24 ? 2 : 4;
    const qreal margin = s * 0.2;
    const qreal cell = (s - 2 * margin) / cells;
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column)
            painter.fillRect(QRectF(margin + column * cell, margin + row * cell, cell, cell),
                             (row + column) % 2 ? QColor(0x12, 0x6e, 0x82) : QColor(0x1d, 0x2b, 0x53));
    painter.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), qMax(1.0, s / 32)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(margin, margin, s - 2 * margin, s - 2 * margin));
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "用法：texmill-draw-app-icon 图标主题文件夹 尺寸...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (size < 8 || !QDir().mkpath(folder) || !drawIcon(size).save(folder + QStringLiteral("/texmill.png"))) {
            std::fprintf(stderr, "无法绘制 %s 像素的图标\n", argv[i]);
            return 1;
        }
    }
    return 0;
}

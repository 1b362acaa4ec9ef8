// The Drop Shadow picture: an orange tile over its soft grey shadow, down and to the right.
#include "effect_kit/emblem.h"

#include <QPainter>

namespace effect_kit {

QImage drawEmblem(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double side = size * 0.55, at = size * 0.12, shift = size * 0.14;
    // The shadow's soft edge as a few widening, fainter copies.
    for (int ring = 4; ring >= 0; --ring) {
        painter.setBrush(QColor(60, 60, 60, 50 + 30 * (4 - ring)));
        const double grow = ring * size * 0.015;
        painter.drawRoundedRect(QRectF(at + shift - grow, at + shift - grow, side + 2 * grow, side + 2 * grow), 3, 3);
    }
    painter.setBrush(QColor(255, 140, 30));
    painter.drawRoundedRect(QRectF(at, at, side, side), 3, 3);
    return image;
}

}  // namespace effect_kit

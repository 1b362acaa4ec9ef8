// The Stroke picture: a yellow tile with a thick dark outline.
#include "effect_kit/emblem.h"

#include <QPainter>

namespace effect_kit {

QImage drawEmblem(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double edge = size * 0.2, pen = size * 0.1;
    painter.setPen(QPen(QColor(20, 20, 120), pen));
    painter.setBrush(QColor(255, 200, 40));
    painter.drawRoundedRect(QRectF(edge, edge, size - 2 * edge, size - 2 * edge), size * 0.1, size * 0.1);
    return image;
}

}  // namespace effect_kit

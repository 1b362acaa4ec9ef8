/*
 * Paints the bulb emblem with QPainter onto an opaque white image in a fixed order: halo, rays,
 * glass with filament, then base, each painting over the ones before. All shapes are placed in a
 * 50-unit design square, and the painter is scaled once so any requested size maps onto it.
 */
#include "glowing_bulb.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace glow_control {

namespace {

// The drawing is laid out on a 50-unit square and scaled to the size asked for.
constexpr double designSize = 50.0;
// The glass circle's centre and radius are shared by the halo, the rays and the glass outline so
// they stay concentric.
const QPointF glassCentre(25.0, 20.0);
constexpr double glassRadius = 11.5;

const QColor lightBlue(120, 196, 255);
const QColor paleBlue(214, 238, 255);
const QColor outlineBlue(52, 128, 214);

void drawHalo(QPainter& painter)
{
    QRadialGradient halo(glassCentre, 24.0);
    halo.setColorAt(0.0, QColor(150, 212, 255, 230));
    halo.setColorAt(0.55, QColor(180, 226, 255, 120));
    halo.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(glassCentre, 24.0, 24.0);
}

void drawRays(QPainter& painter)
{
    painter.setPen(QPen(lightBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Rays fan out over the top half only; the screw base sits below.
    for (int i = 0; i < 7; ++i) {
        // Angles run from pi to 2 pi in sixths: i = 0 points left, i = 3 gives 3 pi / 2, which
        // points up because y grows downwards, and i = 6 points right.
        const double angle = std::numbers::pi * (1.0 + i / 6.0);
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Each ray runs from 14.5 to 18.5 units from the centre, a gap of 3 beyond the glass.
        painter.drawLine(glassCentre + direction * (glassRadius + 3.0), glassCentre + direction * (glassRadius + 7.0));
    }
}

void drawGlass(QPainter& painter)
{
    // The round glass narrows into the neck that meets the base.
    QPainterPath glass;
    glass.moveTo(20.0, 36.0);
    glass.cubicTo(19.5, 31.0, 13.5, 28.0, 13.5, 20.0);
    // Starting at 180 degrees and sweeping minus 180 traces the top half clockwise from the left
    // point (13.5, 20), where the first curve ended, to the right point (36.5, 20), where the next
    // begins.
    glass.arcTo(QRectF(glassCentre.x() - glassRadius, glassCentre.y() - glassRadius, 2 * glassRadius,
                       2 * glassRadius),
                180.0, -180.0);
    glass.cubicTo(36.5, 28.0, 30.5, 31.0, 30.0, 36.0);
    glass.closeSubpath();

    // The gradient's centre sits 3 units up and left of the glass centre, giving an off-centre
    // highlight.
    QRadialGradient light(glassCentre - QPointF(3.0, 3.0), 15.0);
    light.setColorAt(0.0, Qt::white);
    light.setColorAt(0.45, paleBlue);
    light.setColorAt(1.0, lightBlue);
    painter.setPen(QPen(outlineBlue, 1.2));
    painter.setBrush(light);
    painter.drawPath(glass);

    // The filament.
    QPainterPath filament;
    filament.moveTo(22.0, 35.0);
    filament.lineTo(22.0, 25.0);
    filament.lineTo(23.5, 22.5);
    filament.lineTo(25.0, 25.0);
    filament.lineTo(26.5, 22.5);
    filament.lineTo(28.0, 25.0);
    filament.lineTo(28.0, 35.0);
    painter.setPen(QPen(outlineBlue, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(filament);
}

void drawBase(QPainter& painter)
{
    painter.setPen(QPen(QColor(96, 104, 116), 1.0));
    painter.setBrush(QColor(176, 184, 196));
    // The base spans x 19.5 to 30.5, just enclosing the neck, which ends at x 20 and 30, and
    // starts at y 36 where the neck closes.
    painter.drawRoundedRect(QRectF(19.5, 36.0, 11.0, 8.0), 1.5, 1.5);
    painter.drawLine(QPointF(19.5, 38.7), QPointF(30.5, 38.7));
    painter.drawLine(QPointF(19.5, 41.3), QPointF(30.5, 41.3));
    painter.setBrush(QColor(96, 104, 116));
    painter.drawEllipse(QRectF(22.5, 43.5, 5.0, 3.0));
}

}  // namespace

QImage drawGlowingBulb(int size)
{
    // RGB888 has no alpha, so the white fill is opaque and the halo's transparent rim fades into
    // white.
    QImage picture(size, size, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // For the 52-pixel icon the scale is 1.04.
    painter.scale(size / designSize, size / designSize);
    drawHalo(painter);
    drawRays(painter);
    drawGlass(painter);
    drawBase(painter);
    return picture;
}

}  // namespace glow_control

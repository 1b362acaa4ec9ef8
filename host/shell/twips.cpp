#include "shell/twips.h"

#include "shell/scrolling_frame.h"

#include <QVariant>
#include <QWidget>

#include <cmath>

namespace texmill {

namespace {

constexpr const char* twipsProperty = "texmillTwips";

}  // namespace

int twipsToPixels(float twips)
{
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

QRect twipsToPixels(const Twips& rect)
{
    // Edges rather than sizes are rounded, so that controls that meet in twips meet on screen.
    const int left = twipsToPixels(rect.left);
    const int top = twipsToPixels(rect.top);
    return QRect(QPoint(left, top),
                 QPoint(twipsToPixels(rect.left + rect.width) - 1, twipsToPixels(rect.top + rect.height) - 1));
}

void placeControl(QWidget* control, const Twips& rect)
{
    control->setProperty(twipsProperty, QRectF(rect.left, rect.top, rect.width, rect.height));
    // A scrolling frame shows its controls on a surface of its own, offset from the frame's edge.
    QPoint containerOrigin;
    if (const auto* surface = qobject_cast<const FrameSurface*>(control->parentWidget()))
        containerOrigin = surface->originInFrame();
    control->setGeometry(twipsToPixels(rect).translated(-containerOrigin));
}

Twips controlGeometry(const QWidget* control)
{
    const QVariant stored = control->property(twipsProperty);
    if (stored.isValid()) {
        const QRectF r = stored.toRectF();
        return {static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.width()),
                static_cast<float>(r.height())};
    }
    return pixelsToTwips(control->geometry());
}

Twips pixelsToTwips(const QRect& rect)
{
    const auto twips = [](int pixels) { return static_cast<float>(pixels) * TwipsPerPixel; };
    return {twips(rect.left()), twips(rect.top()), twips(rect.width()), twips(rect.height())};
}

}  // namespace texmill

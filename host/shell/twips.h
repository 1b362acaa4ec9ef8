#pragma once

#include <QRect>

class QWidget;

// Window geometry is worked out in twips, as the layout figures and the code that derives
// positions from templates use them, and turned into pixels only where a widget is placed.
namespace texmill {

// 1440 twips to the inch at 96 dots per inch.
inline constexpr float TwipsPerPixel = 15.0f;

// Left, top, width and height in twips, relative to the control's container. Single precision,
// as the window's geometry properties are.
struct Twips {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;

    friend bool operator==(const Twips&, const Twips&) = default;
};

int twipsToPixels(float twips);
QRect twipsToPixels(const Twips& rect);
// Pixel geometry read back from a widget, in twips; exact, since widget sizes are far below
// the range where single precision loses whole pixels.
Twips pixelsToTwips(const QRect& rect);

// Puts `control` at `rect` within its container and remembers the twips, so that code which
// derives other positions from this control reads back exactly what was set, not a rounded
// pixel figure.
void placeControl(QWidget* control, const Twips& rect);
// The twips last given to placeControl; a control never placed reads as its pixel geometry.
Twips controlGeometry(const QWidget* control);

}  // namespace texmill

#pragma once

// The Glow control's window: the emblem, the heading and the four parameter fields. The values
// live in these child widgets only; whoever asks reads them from here at that moment.

#include <QColor>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace glow_control {

class ColourSwatch;

class GlowPanel final : public QWidget {
public:
    GlowPanel();

    QString opacityText() const;
    QString lengthText() const;
    QColor colour() const;
    // Checked or greyed.
    bool flash() const;

    // Shows these values, as if typed and chosen.
    void setOpacityText(const QString& text);
    void setLengthText(const QString& text);
    void setColour(const QColor& colour);
    void setFlash(bool on);

private:
    void chooseColour();

    QLineEdit* opacityField_ = nullptr;
    QLineEdit* lengthField_ = nullptr;
    ColourSwatch* swatch_ = nullptr;
    QCheckBox* flashBox_ = nullptr;
};

}  // namespace glow_control

/*
 * Builds an effect's control panel. Every position is designed in twips and turned into pixels as
 * the widgets are made. The emblem and heading sit at the left, and each parameter gets a labelled
 * field, two per row. The field's widget type depends on its kind. `fields_` keeps the widgets in
 * table order so that `value` and `show` can find a parameter's widget by its index. A colour is
 * held in the button's "colour" property, which `value` reads back.
 */
#include "effect_kit/effect_panel.h"

#include "automation/error.h"
#include "automation/value.h"
#include "automation/widgets/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace effect_kit {

namespace {

// The layout is designed in twips, as Glow's is, and turned into pixels only here.
constexpr double twipsPerPixel = 15.0;
// Fifteen twips to a pixel, rounded: the panel's 5970 twips become 398 pixels.
int toPixels(int twips) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }
QRect toPixels(int left, int top, int width, int height)
{
    // Both edges are rounded on their own and the right and bottom are inclusive, so fields placed
    // side by side touch without a gap or overlap. For example, left 1560 and width 1200 give
    // pixels 104 to 183, which is 80 wide.
    return QRect(QPoint(toPixels(left), toPixels(top)), QPoint(toPixels(left + width) - 1, toPixels(top + height) - 1));
}

constexpr int panelWidth = 5970;
constexpr int rowHeight = 400;
constexpr int firstRow = 180;
constexpr int columnLefts[2] = {1560, 3780};
constexpr int labelWidth = 1200;
constexpr int fieldWidth = 900;
constexpr int emblemSize = 50;
const QColor headingBlue(0, 0, 255);

// Red comes from the low byte: 0x302010 gives red 0x10, green 0x20 and blue 0x30; `toBgr` reverses
// this.
QColor fromBgr(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
std::int32_t toBgr(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

// Every child is found by its name, by tests and by assistive technology alike.
template <typename W>
W* named(W* child, const QString& name)
{
    child->setObjectName(name);
    child->setAccessibleDescription(name);
    return child;
}

void paint(QPushButton* button, const QColor& colour)
{
    // The property is what `value` reads; the style sheet only shows the colour.
    button->setProperty("colour", colour);
    button->setStyleSheet(QStringLiteral("background-color: %1; border: 1px inset gray;").arg(colour.name()));
}

// A button filled with the chosen colour; a click asks for another.
QPushButton* colourButton(QWidget* parent, const QColor& initial)
{
    auto* button = new QPushButton(parent);
    paint(button, initial);
    // The button is the connection's context, so the lambda is disconnected when the button is
    // destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        const std::optional<QColor> chosen =
            automation::dialogs().chooseColor(button, button->property("colour").value<QColor>());
        // A cancelled dialog leaves the colour as it was.
        if (chosen)
            paint(button, QColor(chosen->rgb()));
    });
    return button;
}

}  // namespace

EffectPanel::EffectPanel(const QString& heading, const QImage& emblem, std::span<const ParameterDeclaration> table)
    : table_(table)
{
    // Two fields to a row, rounded up: 6 parameters take 3 rows and 5 take 3 as well.
    const int rows = static_cast<int>((table.size() + 1) / 2);
    // The height grows with the rows but never drops below 1860 twips. With 3 rows, 360 + 1200 =
    // 1560, so 1860 is used (124 px); with 5 rows it is 2360.
    setFixedSize(toPixels(panelWidth), toPixels(std::max(1860, firstRow * 2 + rows * rowHeight)));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont text = font();
    text.setPointSize(9);
    setFont(text);

    auto* picture = named(new QLabel(this), QStringLiteral("Emblem"));
    picture->setGeometry(toPixels(360, 240, 735, 735));
    picture->setPixmap(QPixmap::fromImage(emblem.scaled(emblemSize, emblemSize)));

    auto* title = named(new QLabel(heading, this), QStringLiteral("Heading"));
    title->setGeometry(toPixels(240, 1080, 1200, 600));
    QFont big = font();
    big.setPointSize(12);
    title->setFont(big);
    QPalette blue = title->palette();
    blue.setColor(QPalette::WindowText, headingBlue);
    title->setPalette(blue);

    for (std::size_t i = 0; i < table.size(); ++i) {
        const ParameterDeclaration& declared = table[i];
        // Even indices go in the left column and odd ones in the right; for example, i = 3 is
        // placed at left 3780 and top 180 + 400 = 580.
        const int left = columnLefts[i % 2], top = firstRow + static_cast<int>(i / 2) * rowHeight;
        const QString key = QString::fromLatin1(declared.key);
        // The label is named after the key with "Label" added, which tests use to find it.
        auto* caption = named(new QLabel(QString::fromUtf8(declared.label), this), key + QStringLiteral("Label"));
        caption->setGeometry(toPixels(left, top + 30, labelWidth, 300));
        QWidget* field = nullptr;
        switch (declared.kind) {
        case ParameterKind::Integer: {
            auto* box = new QLineEdit(QString::number(declared.initial), this);
            QPalette palette = box->palette();
            palette.setColor(QPalette::Base, Qt::white);
            box->setPalette(palette);
            field = box;
            break;
        }
        // The declared default is in 0x00BBGGRR form, so it is converted before the button is
        // painted.
        case ParameterKind::Colour: field = colourButton(this, fromBgr(declared.initial)); break;
        case ParameterKind::Choice: {
            auto* list = new QComboBox(this);
            for (const char* choice : declared.choices)
                list->addItem(QString::fromUtf8(choice));
            list->setCurrentIndex(declared.initial);
            field = list;
            break;
        }
        case ParameterKind::Switch: {
            auto* box = new QCheckBox(this);
            box->setChecked(declared.initial != 0);
            field = box;
            break;
        }
        }
        // The field takes the bare key as its name, which is how it is found by that key.
        named(field, key);
        field->setGeometry(toPixels(left + labelWidth, top, fieldWidth, 330));
        // With the field as its buddy, the label's mnemonic moves focus to the field.
        caption->setBuddy(field);
        // The field's position in `fields_` equals its table index; `value` and `show` depend on
        // this.
        fields_.push_back(field);
    }
}

std::int32_t EffectPanel::value(std::size_t index, const char* source) const
{
    // `index` must be below the table's size; it is not checked.
    const ParameterDeclaration& declared = table_[index];
    QWidget* field = fields_[index];
    switch (declared.kind) {
    case ParameterKind::Colour: return toBgr(field->property("colour").value<QColor>());
    case ParameterKind::Choice: return static_cast<QComboBox*>(field)->currentIndex();
    case ParameterKind::Switch: return static_cast<QCheckBox*>(field)->isChecked() ? 1 : 0;
    case ParameterKind::Integer: break;
    }
    const QString text = static_cast<QLineEdit*>(field)->text();
    try {
        // Text is read as a number and rounded to a whole number. A number that will not fit, such
        // as "1e10", throws an automation error.
        return automation::roundToInt32(automation::readNumber(text.toStdString()));
    } catch (const automation::Error& e) {
        // Keeps the error's number but replaces its source and puts the label and the typed text
        // in front of its description.
        automation::raise(e.number(), source,
                          std::string("“") + declared.label + "”中的“" + text.toStdString() + "”：" + e.description());
    }
}

void EffectPanel::show(std::size_t index, std::int32_t value)
{
    QWidget* field = fields_[index];
    switch (table_[index].kind) {
    case ParameterKind::Integer: static_cast<QLineEdit*>(field)->setText(QString::number(value)); break;
    case ParameterKind::Colour: paint(static_cast<QPushButton*>(field), fromBgr(value)); break;
    // The value is not range-checked here; the combo box handles any index it cannot show.
    case ParameterKind::Choice: static_cast<QComboBox*>(field)->setCurrentIndex(value); break;
    case ParameterKind::Switch: static_cast<QCheckBox*>(field)->setChecked(value != 0); break;
    }
}

}  // namespace effect_kit

/*
 * Builds the Glow control's fixed-size white window from a layout given in twips: the bulb emblem,
 * a blue heading, and the colour, length, opacity and flash fields, each labelled and seeded from
 * the glow parameter table. The getters read the child widgets at the moment of asking and the
 * setters write straight into them, so the panel holds no copy of the values. The colour swatch is
 * a frame that calls back into chooseColour on a click or key, which asks the shared dialogs for a
 * colour.
 */
#include "glow_panel.h"

#include "glowing_bulb.h"

#include "glow/glow_parameters.h"

#include "automation/widgets/dialogs.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>
#include <functional>

namespace glow_control {

namespace {

// The layout is designed in twips and turned into pixels only here, where widgets are placed.
constexpr double twipsPerPixel = 15.0;

struct Twips {
    int left, top, width, height;
};

// Rounds to the nearest pixel, so 735 twips become 49 pixels and 255 twips become 17.
int toPixels(int twips) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }

// Edges rather than sizes are rounded, so that children that meet in twips meet on screen.
QRect toPixels(const Twips& rect)
{
    // QRect from two points is inclusive, hence the minus one; the swatch's {2520, 120, 975, 375}
    // gives left 168, top 8, right edge 233 so right 232, bottom edge 33 so bottom 32, a box 65 by
    // 25 pixels.
    return QRect(QPoint(toPixels(rect.left), toPixels(rect.top)),
                 QPoint(toPixels(rect.left + rect.width) - 1, toPixels(rect.top + rect.height) - 1));
}

// At 15 twips a pixel the panel is 398 by 124 pixels.
constexpr int panelWidth = 5970;
constexpr int panelHeight = 1860;
constexpr int emblemSize = 50;
const QColor headingBlue(0, 0, 255);

const effect_kit::ParameterDeclaration& declared(glow::Parameter parameter) { return glow::kParameters[parameter]; }
QString labelOf(glow::Parameter parameter) { return QString::fromUtf8(declared(parameter).label); }
QString initialText(glow::Parameter parameter) { return QString::number(declared(parameter).initial); }

// Colour parameters are 0x00BBGGRR with red in the low byte, so 0x00FF00FF decodes to red 255,
// green 0, blue 255.
QColor fromBgr(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Every child is found by its design name, by tests and by assistive technology alike.
template <typename W>
W* place(W* child, const char* name, const Twips& rect)
{
    // The same design name goes into both the object name, which findChild looks up, and the
    // accessible description.
    child->setObjectName(QString::fromLatin1(name));
    child->setAccessibleDescription(QString::fromLatin1(name));
    child->setGeometry(toPixels(rect));
    return child;
}

QLabel* label(QWidget* parent, const QString& caption, const char* name, const Twips& rect)
{
    auto* l = place(new QLabel(caption, parent), name, rect);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit* textBox(QWidget* parent, const QString& text, const char* name, const Twips& rect)
{
    auto* box = place(new QLineEdit(text, parent), name, rect);
    QPalette palette = box->palette();
    // Text boxes get a white base whatever the style's palette says.
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
    return box;
}

QFont headingFont()
{
    QFont font;
    // The rounded heading face where it is installed, else a CJK face that every install has.
    font.setFamilies({QStringLiteral("幼圆"), QStringLiteral("YouYuan"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

// A box filled with the chosen colour; a click, or Space or Enter when it has the focus, asks
// for another.
class ColourSwatch final : public QFrame {
public:
    // StrongFocus lets both Tab and a click give the swatch the focus that keyPressEvent and the
    // focus rectangle depend on.
    ColourSwatch(QWidget* parent, std::function<void()> onClick) : QFrame(parent), onClick_(std::move(onClick))
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setAutoFillBackground(true);
        setFocusPolicy(Qt::StrongFocus);
    }

    // The colour lives only in the palette's Window role, which auto-fill paints as the
    // background; there is no separate field.
    QColor colour() const { return palette().color(QPalette::Window); }
    void setColour(const QColor& colour)
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colour);
        setPalette(palette);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acting on release, and only inside the frame, means a press dragged out and released
        // elsewhere chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Other keys go to QFrame so their default handling is kept.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            onClick_();
        else
            QFrame::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The frame is drawn first, then the focus rectangle one pixel inside its contents, and
        // only while the swatch has the focus.
        QFrame::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = contentsRect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

private:
    std::function<void()> onClick_;
};

GlowPanel::GlowPanel()
{
    // A fixed size keeps the twip layout exact whatever the host does with the widget.
    setFixedSize(toPixels(panelWidth), toPixels(panelHeight));
    // Labels and the check box are transparent, so the white shows through them too.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QFont text = font();
    text.setPointSize(9);
    setFont(text);

    // The emblem box is 49 pixels square at (24, 16).
    auto* emblem = place(new QLabel(this), "Picture1", {360, 240, 735, 735});
    emblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    emblem->setPixmap(QPixmap::fromImage(drawGlowingBulb(emblemSize)));

    auto* heading = label(this, QStringLiteral("  GLOW"), "Label2", {240, 1080, 1080, 600});
    heading->setFont(headingFont());
    QPalette blue = heading->palette();
    blue.setColor(QPalette::WindowText, headingBlue);
    heading->setPalette(blue);

    auto* colourLabel = label(this, labelOf(glow::kColour), "Label3", {1560, 240, 855, 255});
    swatch_ = place(new ColourSwatch(this, [this] { chooseColour(); }), "Picture2", {2520, 120, 975, 375});
    // The swatch starts at the table's initial colour, decoded from its BGR form.
    swatch_->setColour(fromBgr(declared(glow::kColour).initial));
    // The label's buddy receives the focus when the label's shortcut is used.
    colourLabel->setBuddy(swatch_);

    auto* lengthLabel = label(this, labelOf(glow::kLength), "Label5", {1560, 720, 1335, 375});
    lengthField_ = textBox(this, initialText(glow::kLength), "Text4", {3000, 720, 615, 270});
    lengthLabel->setBuddy(lengthField_);

    auto* opacityLabel = label(this, labelOf(glow::kOpacity), "Label4", {1560, 1080, 1335, 255});
    opacityField_ = textBox(this, initialText(glow::kOpacity), "Text3", {3000, 1080, 735, 270});
    opacityLabel->setBuddy(opacityField_);

    flashBox_ = place(new QCheckBox(labelOf(glow::kFlash), this), "Check1", {1560, 1440, 1095, 255});
    // Any nonzero initial value starts the box checked.
    flashBox_->setChecked(declared(glow::kFlash).initial != 0);

    // Of the children that take the focus: the flash box, then glow size, opacity and colour.
    setTabOrder(flashBox_, lengthField_);
    setTabOrder(lengthField_, opacityField_);
    setTabOrder(opacityField_, swatch_);
}

QString GlowPanel::opacityText() const { return opacityField_->text(); }
QString GlowPanel::lengthText() const { return lengthField_->text(); }
QColor GlowPanel::colour() const { return swatch_->colour(); }
bool GlowPanel::flash() const { return flashBox_->checkState() != Qt::Unchecked; }

void GlowPanel::setOpacityText(const QString& text) { opacityField_->setText(text); }
void GlowPanel::setLengthText(const QString& text) { lengthField_->setText(text); }
void GlowPanel::setColour(const QColor& colour) { swatch_->setColour(colour); }
void GlowPanel::setFlash(bool on) { flashBox_->setChecked(on); }

void GlowPanel::chooseColour()
{
    // The dialog opens on the current colour with the panel as owner; rebuilding the answer from
    // rgb() drops its alpha, so the swatch stays opaque.
    const std::optional<QColor> chosen = automation::dialogs().chooseColor(this, swatch_->colour());
    // A cancelled dialog leaves the colour as it was.
    if (chosen)
        swatch_->setColour(QColor(chosen->rgb()));
}

}  // namespace glow_control

// What the user sees of the control: where each child stands, what it says, the order the Tab
// key walks, the emblem, and the plug-in's library icon.
#include "glow_control_fixture.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace automation;
using namespace glow_control_test;

namespace {

// The colour checks are loose enough for rendered text and drawn shapes; only isWhite asks for an
// exact match. Strong blue needs blue above 200 with red and green under 90, and light blue needs
// blue over red by more than 40 with green above 120.
bool isWhite(const QColor& c) { return c == QColor(Qt::white); }
bool isStrongBlue(const QColor& c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; }
bool isLightBlue(const QColor& c) { return c.blue() > c.red() + 40 && c.green() > 120 && !isWhite(c); }

}  // namespace

TEST_F(GlowControlTest, ChildrenStandWhereDesignedWithTheirCaptions)
{
    // 15 twips to the pixel: 5970 x 1860 twips, and each child's twips turned into pixels.
    EXPECT_EQ(panel()->size(), QSize(398, 124));

    const struct {
        const char* name;
        QRect pixels;
        const char* text;  // caption or initial text; none for the picture boxes
    } children[] = {
        {"Picture1", {24, 16, 49, 49}, nullptr},
        {"Label2", {16, 72, 72, 40}, "  GLOW"},
        {"Label3", {104, 16, 57, 17}, "发光颜色:"},
        {"Picture2", {168, 8, 65, 25}, nullptr},
        {"Label5", {104, 48, 89, 25}, "边缘发光范围:"},
        {"Text4", {200, 48, 41, 18}, "6"},
        {"Label4", {104, 72, 89, 17}, "发光不透明度%:"},
        {"Text3", {200, 72, 49, 18}, "50"},
        {"Check1", {104, 96, 73, 17}, "闪烁效果"},
    };
    // Each child is found by object name. Its geometry is compared in panel pixels, and its
    // accessible description must repeat that same name.
    for (const auto& c : children) {
        SCOPED_TRACE(c.name);
        QWidget* widget = child(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.pixels);
        EXPECT_EQ(widget->accessibleDescription(), QString::fromLatin1(c.name));
        if (!c.text)
            continue;
        // The generic "text" property lets labels, line edits and the check box answer through one
        // path; captions are UTF-8 literals, hence fromUtf8.
        const QVariant text = widget->property("text");
        EXPECT_EQ(text.toString(), QString::fromUtf8(c.text));
    }
}

TEST_F(GlowControlTest, WhiteGroundWithTheHeadingInBlue)
{
    // The grabbed picture uses panel coordinates, so the sampled points fall on the ground between
    // children, for example (390, 118) is past every child's rectangle.
    const QImage picture = panel()->grab().toImage();
    EXPECT_TRUE(isWhite(picture.pixelColor(390, 118)));   // bare ground
    EXPECT_TRUE(isWhite(picture.pixelColor(190, 100)));   // right of the check box's caption
    EXPECT_TRUE(isWhite(picture.pixelColor(105, 40)));    // between the colour label and the next
    // The text boxes' own white is their palette's Base colour, which the grab of the panel ground
    // would not show.
    for (const char* textBox : {"Text3", "Text4"})
        EXPECT_TRUE(isWhite(child<QLineEdit>(textBox)->palette().color(QPalette::Base))) << textBox;

    auto* heading = child<QLabel>("Label2");
    EXPECT_EQ(heading->font().pointSize(), 12);
    EXPECT_EQ(heading->font().weight(), QFont::Normal);
    // QFontInfo reports the face actually matched rather than the one asked for, so any of the
    // three listed faces passes.
    const QString face = QFontInfo(heading->font()).family();
    EXPECT_TRUE(face == "幼圆" || face == "YouYuan" || face == "WenQuanYi Micro Hei") << face.toStdString();

    int bluePixels = 0;
    // The heading's rectangle is 72 by 40, so 2880 pixels are scanned; more than 20 strong blue
    // ones on a white ground show the caption was drawn in blue.
    const QRect area = heading->geometry();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            bluePixels += isStrongBlue(picture.pixelColor(x, y));
    EXPECT_GT(bluePixels, 20);
}

TEST_F(GlowControlTest, TabWalksFlashLengthOpacityAndColourWhoseSwatchOpensFromTheKeyboard)
{
    // Tab and Space only reach widgets once the window is really active, so the test waits for
    // that before moving focus.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    child("Check1")->setFocus();

    QStringList walked;
    // Starting from Check1, three Tabs must land on Text4, Text3 and then the swatch.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked, (QStringList{"Text4", "Text3", "Picture2"}));

    // Space on the focused swatch opens the dialog, which answers green 0,128,0; the member
    // reports it with green in the middle byte, 0x008000.
    dialogs_.answers = {QColor(0, 128, 0)};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(glow().get("Color"), Value(0x008000));
}

TEST_F(GlowControlTest, TheEmblemIsAFiftyPixelLightBlueBulb)
{
    // The emblem must be exactly 50 pixels square. Its bottom-left corner is ground, and a point
    // near the top centre is the light blue glass.
    const QPixmap emblem = child<QLabel>("Picture1")->pixmap();
    ASSERT_EQ(emblem.size(), QSize(50, 50));
    const QImage picture = emblem.toImage();
    EXPECT_TRUE(isWhite(picture.pixelColor(0, 49)));
    EXPECT_TRUE(isLightBlue(picture.pixelColor(25, 8)));  // the glass
}

TEST(GlowIcon, TheLibraryIconIsATwentyFourBitBulbBesideTheLibraries)
{
    QFile file(QStringLiteral(GLOW_ICON));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first 30 bytes of a BMP file hold its "BM" signature and, at offset 28, the bits per
    // pixel of the info header.
    const QByteArray header = file.read(30);
    ASSERT_EQ(header.size(), 30);
    EXPECT_EQ(header.left(2), QByteArray("BM"));
    EXPECT_EQ(static_cast<unsigned char>(header[28]), 24u);  // bits per pixel

    // The decoded icon is 52 pixels square, like the emblem scaled up, and is sampled at the
    // matching points.
    const QImage icon(QStringLiteral(GLOW_ICON));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(52, 52));
    EXPECT_TRUE(isLightBlue(icon.pixelColor(26, 9)));
    EXPECT_TRUE(isWhite(icon.pixelColor(0, 51)));
}

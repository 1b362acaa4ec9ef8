// The picture window: a picture drawn from its top left corner, fitted or at the user's zoom,
// over a checkerboard, the switch between a preview and its source, and files that hold no
// picture.

#include "support/plugin_host.h"

#include "viewer/picture_viewer.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

// A picture whose every pixel tells where it is, so that a shift or a scale shows.
QImage gradient(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 64 + (y / 256) * 128));
    return picture;
}

class Viewer : public ::testing::Test {
protected:
    QImage shown()
    {
        viewer.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        viewer.activateWindow();  // its keys answer in the active window
        EXPECT_TRUE(QTest::qWaitForWindowActive(&viewer));
        return viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QScrollArea* area() const { return viewer.findChild<QScrollArea*>(); }
    // What the picture area shows.
    QImage visible() const { return area()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QString file(const char* name) const { return QString::fromStdString((program.folder() / name).string()); }

    TestProgram program;  // its dialogs record any message
    PictureViewer viewer;
};

}  // namespace

TEST_F(Viewer, APictureIsDrawnAtTheOriginUnscaledOnTheBackground)
{
    const QImage picture = gradient(50, 40);
    writeTexture(program.folder() / "small.png", picture);
    ASSERT_TRUE(viewer.setPic(file("small.png")));
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("PictureViewer"));
    EXPECT_EQ(viewer.size(), QSize(263, 174));  // 3945 x 2610 twips

    const QImage screen = shown();
    EXPECT_EQ(screen.copy(0, 0, 50, 40), picture);
    EXPECT_EQ(screen.pixelColor(100, 100), viewer.palette().color(QPalette::Window));
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(Viewer, ALargerPictureIsFittedAnd1To1CutsItAtTheEdgesWhereAWiderWindowShowsMore)
{
    const QImage picture = gradient(600, 400);
    writeTexture(program.folder() / "large.png", picture);
    ASSERT_TRUE(viewer.setPic(file("large.png")));
    shown();
    EXPECT_EQ(viewer.size(), QSize(263, 174));
    // Fitted whole: its far corner is on show, and the picture keeps its proportions.
    const QSize room = area()->size();
    EXPECT_FALSE(viewer.zoom().has_value());
    EXPECT_DOUBLE_EQ(viewer.scale(), std::min(room.width() / 600.0, room.height() / 400.0));
    QImage screen = visible();
    const QPoint farCorner(static_cast<int>(600 * viewer.scale()) - 1, static_cast<int>(400 * viewer.scale()) - 1);
    // Each pixel on show is one of the picture's, within the span one screen pixel covers.
    const auto near = [&](QColor shownPixel, QPoint at) {
        const int span = static_cast<int>(1 / viewer.scale()) + 1;
        return std::abs(shownPixel.red() - at.x() % 256) <= span && std::abs(shownPixel.green() - at.y() % 256) <= span;
    };
    EXPECT_TRUE(near(screen.pixelColor(farCorner), QPoint(599, 399)));
    EXPECT_TRUE(near(screen.pixelColor(0, 0), QPoint(0, 0)));

    // 1:1 shows its own pixels from the top left corner, cut off where the window ends.
    click(viewer.actualSizeButton());
    EXPECT_EQ(viewer.zoom(), std::optional(1.0));
    screen = visible();
    EXPECT_EQ(screen, picture.copy(0, 0, screen.width(), screen.height()));
    const int narrow = screen.width();
    viewer.resize(400, 300);
    QTest::qWait(0);
    screen = visible();
    EXPECT_GT(screen.width(), narrow);
    EXPECT_EQ(screen, picture.copy(0, 0, screen.width(), screen.height()));
}

TEST_F(Viewer, TheWheelAndCtrlPlusAndMinusZoomAndFitComesBack)
{
    const QImage picture = gradient(50, 40);
    writeTexture(program.folder() / "small.png", picture);
    ASSERT_TRUE(viewer.setPic(file("small.png")));
    shown();
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);  // smaller than the window: its own size

    QWheelEvent notch(QPointF(10, 10), viewer.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area()->viewport(), &notch);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.25);
    QTest::keyClick(&viewer, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.5625);
    QTest::keyClick(&viewer, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&viewer, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
    QTest::keyClick(&viewer, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer.scale(), 0.8);
    // Shown smaller, the picture's pixels are picked, not blended.
    const QImage screen = visible();
    EXPECT_EQ(screen.pixelColor(39, 31), picture.pixelColor(49, 39));

    // The zoom holds for the next picture until the user fits again.
    ASSERT_TRUE(viewer.setPic(file("small.png")));
    EXPECT_DOUBLE_EQ(viewer.scale(), 0.8);
    click(viewer.fitButton());
    EXPECT_FALSE(viewer.zoom().has_value());
    EXPECT_DOUBLE_EQ(viewer.scale(), 1.0);
}

TEST_F(Viewer, APreviewCanBeSwitchedWithItsSourceAndTransparencyShowsAsACheckerboard)
{
    QImage source(16, 16, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    writeTexture(program.folder() / "source.png", source);
    const QImage preview = gradient(30, 20);
    writeTexture(program.folder() / "preview.png", preview);

    ASSERT_TRUE(viewer.setPic(file("preview.png"), file("source.png")));
    shown();
    ASSERT_TRUE(viewer.beforeButton()->isEnabled());
    EXPECT_EQ(visible().copy(0, 0, 30, 20), preview);

    click(viewer.beforeButton());
    EXPECT_TRUE(viewer.showsBefore());
    const QImage screen = visible();
    // Light and darker squares of eight pixels where the source is transparent.
    EXPECT_EQ(screen.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(8, 0), QColor(204, 204, 204));
    EXPECT_EQ(screen.pixelColor(8, 8), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(20, 0), viewer.palette().color(QPalette::Window));  // beyond the source

    QTest::keyClick(&viewer, Qt::Key_B);  // and back
    EXPECT_FALSE(viewer.showsBefore());
    EXPECT_EQ(visible().copy(0, 0, 30, 20), preview);

    // A picture that is no preview has nothing to switch with.
    ASSERT_TRUE(viewer.setPic(file("preview.png")));
    EXPECT_FALSE(viewer.beforeButton()->isEnabled());
    EXPECT_FALSE(viewer.showsBefore());
}

TEST_F(Viewer, WhatHoldsNoPictureShowsAnEmptyWindowAndNoMessage)
{
    writeFile(program.folder() / "notes.png", "plain text, no picture");
    for (const QString& path : {file("notes.png"), QString::fromStdString(program.folder().string()),
                                file("missing.png"), QString()}) {
        ASSERT_TRUE(viewer.setPic(path)) << path.toStdString();
        const QImage screen = shown();
        EXPECT_TRUE(viewer.picture().isNull());
        EXPECT_EQ(screen.pixelColor(0, 0), viewer.palette().color(QPalette::Window));
        viewer.close();
    }
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(Viewer, ClosingLetsThePictureGoAndTheNextPictureReplacesIt)
{
    writeTexture(program.folder() / "one.png", gradient(30, 30));
    writeTexture(program.folder() / "two.png", gradient(20, 10));
    ASSERT_TRUE(viewer.setPic(file("one.png")));
    ASSERT_TRUE(viewer.setPic(file("two.png")));
    EXPECT_EQ(viewer.picture().size(), QSize(20, 10));
    shown();
    viewer.resize(500, 400);
    viewer.close();
    EXPECT_TRUE(viewer.picture().isNull());

    ASSERT_TRUE(viewer.setPic(file("one.png")));
    EXPECT_EQ(viewer.size(), QSize(263, 174));  // it opens at its own size again
    EXPECT_EQ(viewer.picture().size(), QSize(30, 30));
}

TEST_F(Viewer, MinimisingAndRestoringKeepsThePicture)
{
    const QImage picture = gradient(60, 50);
    writeTexture(program.folder() / "kept.png", picture);
    ASSERT_TRUE(viewer.setPic(file("kept.png")));
    shown();
    const QPoint placed = viewer.pos();

    viewer.showMinimized();
    QTest::qWait(0);
    viewer.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QImage screen = viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen.copy(0, 0, 60, 50), picture);
    EXPECT_EQ(viewer.pic(), file("kept.png"));
    EXPECT_EQ(viewer.pos(), placed);
}

// The picture window: a picture drawn from its top left corner at its own size and cut off by
// the window, and files that hold no picture.

#include "support/plugin_host.h"

#include "viewer/picture_viewer.h"

#include <QTest>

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
        return viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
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

TEST_F(Viewer, ALargerPictureIsCutAtTheEdgesAndAWiderWindowShowsMore)
{
    const QImage picture = gradient(600, 400);
    writeTexture(program.folder() / "large.png", picture);
    ASSERT_TRUE(viewer.setPic(file("large.png")));
    QImage screen = shown();
    EXPECT_EQ(screen.size(), QSize(263, 174));
    EXPECT_EQ(screen, picture.copy(0, 0, 263, 174));

    viewer.resize(400, 300);
    QTest::qWait(0);
    screen = viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen, picture.copy(0, 0, 400, 300));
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

// The indexed control families: making elements from their templates, placing them in twips,
// the events they raise, and the chain panel scrolling to rows below its edge.

#include "support/test_program.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "automation/testing/error_of.h"
#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;
using automation::testing::errorOf;

namespace {

class ControlFamilies : public ::testing::Test {
protected:
    void SetUp() override { window = program.startWindow(); }

    TestProgram program;
    std::unique_ptr<frmMain> window;
};

}  // namespace

TEST_F(ControlFamilies, AnElementIsAHiddenCopyOfItsTemplateInTheSameContainer)
{
    QPushButton* row1 = window->confirm->make(1);
    const QPushButton* original = window->confirm->templateElement();
    EXPECT_EQ(window->confirm->element(1), row1);
    EXPECT_EQ(row1->text(), QStringLiteral("确认"));
    EXPECT_EQ(row1->parentWidget(), original->parentWidget());
    EXPECT_EQ(controlGeometry(row1), controlGeometry(original));
    EXPECT_EQ(row1->size(), original->size());
    EXPECT_TRUE(row1->isHidden());
    EXPECT_EQ(row1->objectName(), QStringLiteral("confirm"));
    EXPECT_EQ(row1->property("index").toInt(), 1);
    EXPECT_EQ(row1->accessibleDescription(), QStringLiteral("confirm(1)"));
    EXPECT_EQ(window->confirm->indexOf(row1), 1);

    QLabel* caption = window->Label4->make(1);
    EXPECT_EQ(caption->text(), QStringLiteral("Label4"));
    EXPECT_EQ(caption->font(), window->Label4->templateElement()->font());

    PictureBox* panel = window->PluginPanel->make(1);
    EXPECT_EQ(panel->background(), QColor(Qt::white));
    EXPECT_TRUE(panel->findChildren<QLabel*>().isEmpty());  // the source panel's labels stay behind

    placeControl(panel, {120, 1695, 7815, 1860});
    EXPECT_EQ(controlGeometry(panel), (Twips{120, 1695, 7815, 1860}));
    EXPECT_EQ(panel->height(), 124);  // 1860 twips
}

TEST_F(ControlFamilies, IndexesOutsideTheirRangeOrMadeTwiceAreRefused)
{
    window->upward->make(1);
    window->upward->make(32767);
    EXPECT_EQ(errorOf([&] { window->upward->make(1); }), automation::InvalidArgument);
    EXPECT_EQ(errorOf([&] { window->upward->make(0); }), automation::InvalidArgument);
    EXPECT_EQ(errorOf([&] { window->upward->make(-3); }), automation::InvalidArgument);
    EXPECT_EQ(errorOf([&] { window->upward->make(32768); }), automation::Overflow);
    EXPECT_EQ(window->upward->element(2), nullptr);
}

TEST_F(ControlFamilies, LibraryEntriesReactOnlyOnceTheLibraryIsEnabled)
{
    PictureBox* icon = window->picPlugins->make(1);
    placeControl(icon, {240, 360, 775, 775});
    icon->show();
    QSignalSpy clicked(window->picPlugins, &ControlFamilyEvents::clicked);
    QSignalSpy pressed(window->picPlugins, &ControlFamilyEvents::pressed);

    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);  // Frame2 is disabled until a folder is listed
    EXPECT_EQ(pressed.count(), 0);

    window->Frame2->setEnabled(true);
    QTest::mouseClick(icon, Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(ControlFamilies, ADoubleClickPressesAndReleasesInPairsAndClicksOnce)
{
    PictureBox* panel = window->PluginPanel->templateElement();  // the source panel reacts
    QSignalSpy clicked(window->PluginPanel, &ControlFamilyEvents::clicked);
    QSignalSpy doubleClicked(window->PluginPanel, &ControlFamilyEvents::doubleClicked);
    QSignalSpy pressed(window->PluginPanel, &ControlFamilyEvents::pressed);
    QSignalSpy released(window->PluginPanel, &ControlFamilyEvents::released);

    // Through the window, as the windowing system delivers a person's double click.
    const QPoint onPanel = panel->mapTo(window.get(), panel->rect().center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, onPanel);

    EXPECT_EQ(pressed.count(), released.count());
    EXPECT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(clicked.count(), 1);  // the second press of a double click is no click
    for (const QSignalSpy* spy : {&clicked, &doubleClicked, &pressed, &released})
        for (const QList<QVariant>& call : *spy)
            EXPECT_EQ(call.at(0).toInt(), 0);

    // A click on a detail label inside the panel is a click on the panel.
    QTest::mouseClick(window->Label6, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(ControlFamilies, RowButtonsClickWithTheirIndexAndTemplatesStayInert)
{
    QSignalSpy clicked(window->confirm, &ControlFamilyEvents::clicked);
    QTest::mouseClick(window->confirm->templateElement(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);

    QPushButton* row2 = window->confirm->make(2);
    row2->setEnabled(true);
    row2->show();
    QTest::mouseClick(row2, Qt::LeftButton);
    QTest::keyClick(row2, Qt::Key_Space);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    EXPECT_EQ(clicked.at(1).at(0).toInt(), 2);
}

TEST_F(ControlFamilies, RowsBelowTheChainPanelsEdgeCanBeScrolledTo)
{
    QScrollBar* scrollBar = window->Frame1->scrollArea()->verticalScrollBar();
    // Rows of 1860 twips, as the chain places them: two fit, the third runs past the frame.
    const float rowTops[] = {1695, 3795, 5895};
    for (int n = 1; n <= 3; ++n) {
        PictureBox* row = window->PluginPanel->make(n);
        placeControl(row, {120, rowTops[n - 1], 7815, 1860});
        row->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(scrollBar->maximum() > 0, n == 3) << "row " << n;
    }
    PictureBox* lastRow = window->PluginPanel->element(3);
    window->Frame1->scrollArea()->ensureWidgetVisible(lastRow, 0, 0);
    const QRect visible = window->Frame1->scrollArea()->viewport()->rect();
    const QRect lastRowOnViewport(lastRow->mapTo(window->Frame1->scrollArea()->viewport(), QPoint(0, 0)),
                                  lastRow->size());
    EXPECT_TRUE(visible.contains(lastRowOnViewport));
    // Nothing hides behind the scroll bar: the buttons' column keeps clear of it.
    EXPECT_LE(window->upward->templateElement()->geometry().right(), window->Frame1->surface()->width());
}

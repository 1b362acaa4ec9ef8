// The library entries and the chain rows: where they stand, what a click on them makes, the
// links' independence, failed creations, and confirming and un-confirming links.

#include "support/plugin_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

const QString confirmCaption = QStringLiteral("确认");
const QString unconfirmCaption = QStringLiteral("取消确认");
const QString allReady = QStringLiteral("所有插件都已准备就绪。确定开始批量修改？");

class Chain : public PluginHostTest {
protected:
    void SetUp() override
    {
        installTestPlugin(program.folder(), "Grow");
        installTestPlugin(program.folder(), "Same");
        installTestPlugin(program.folder(), "NoControl");
        start();
        // The library answers once a folder has been listed.
        listInput({{"a.png", texture(20, 20, 5, Qt::red)}});
    }

    int entryOf(const char* name) const
    {
        const int index = static_cast<int>(window->pluginManager().AvailablePlugins().indexOf(QLatin1String(name)));
        EXPECT_GE(index, 0) << name;
        return index + 1;
    }

    QSpinBox* growControl(int row) const
    {
        return window->PluginPanel->element(row)->findChild<QSpinBox*>(QStringLiteral("PluginCtrl") +
                                                                         QString::number(row - 1));
    }

    std::vector<Twips> rowGeometry(int n) const
    {
        return {controlGeometry(window->PluginPanel->element(n)), controlGeometry(window->upward->element(n)),
                controlGeometry(window->confirm->element(n)), controlGeometry(window->delete_->element(n)),
                controlGeometry(window->downward->element(n))};
    }

    bool rowEditable(int n) const
    {
        return window->PluginPanel->element(n)->isEnabled() && window->upward->element(n)->isEnabled() &&
               window->downward->element(n)->isEnabled() && window->delete_->element(n)->isEnabled();
    }
    bool rowLocked(int n) const
    {
        return !window->PluginPanel->element(n)->isEnabled() && !window->upward->element(n)->isEnabled() &&
               !window->downward->element(n)->isEnabled() && !window->delete_->element(n)->isEnabled();
    }
    bool confirmed(int n) const { return plugins().Plugins()->item(n).get("Confirmed").toBool(); }
    PluginManager& plugins() const { return window->pluginManager(); }
};

}  // namespace

TEST_F(Chain, LibraryEntriesStandOneIconApartFromTheTemplatesPlace)
{
    const int first = 1, second = 2;
    EXPECT_EQ(controlGeometry(window->picPlugins->element(first)), (Twips{240, 360, 775, 775}));
    EXPECT_EQ(controlGeometry(window->picPlugins->element(second)), (Twips{240, 1495, 775, 775}));
    EXPECT_EQ(controlGeometry(window->Label4->element(first)).top, 600.0f);
    EXPECT_EQ(controlGeometry(window->Label4->element(second)).top, 1735.0f);
    EXPECT_EQ(controlGeometry(window->Label4->element(first)).left, 1200.0f);
    EXPECT_EQ(window->picPlugins->element(first)->picture().size(), QSize(48, 48));
}

TEST_F(Chain, PressingAnEntryPushesIconAndCaptionInUntilReleased)
{
    PictureBox* icon = window->picPlugins->element(1);
    QLabel* caption = window->Label4->element(1);
    const Twips iconAt = controlGeometry(icon), captionAt = controlGeometry(caption);
    const auto pushed = [](Twips at) { return Twips{at.left + 15, at.top + 15, at.width, at.height}; };

    QTest::mousePress(caption, Qt::LeftButton, {}, caption->rect().center());
    EXPECT_EQ(controlGeometry(icon), pushed(iconAt));
    EXPECT_EQ(controlGeometry(caption), pushed(captionAt));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->rect().center());
    EXPECT_EQ(controlGeometry(icon), iconAt);
    EXPECT_EQ(controlGeometry(caption), captionAt);
    EXPECT_EQ(plugins().Plugins()->count(), 1);  // and the click made a link
}

TEST_F(Chain, TwoPicksOfOnePluginMakeTwoIndependentLinksInRowsOneBelowTheOther)
{
    const int grow = entryOf("Grow");
    pick(grow);
    pick(grow);

    ASSERT_EQ(plugins().Plugins()->count(), 2);
    EXPECT_NE(plugins().Plugins()->item(1), plugins().Plugins()->item(2));
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Grow效果添加成功！"), 2);

    // Rows of a 1860-twip control inside a panel with a one-pixel border: one template top below
    // the source panel, then one below the other.
    EXPECT_EQ(rowGeometry(1), (std::vector<Twips>{{120, 1695, 7815, 1890}, {7920, 1695, 1455, 255},
                                                  {7920, 1950, 1455, 1125}, {7920, 3075, 1455, 255},
                                                  {7920, 3330, 1455, 255}}));
    EXPECT_EQ(controlGeometry(window->PluginPanel->element(2)).top, 3825.0f);
    EXPECT_EQ(controlGeometry(window->confirm->element(2)), (Twips{7920, 4080, 1455, 1125}));
    for (int row = 1; row <= 2; ++row) {
        QSpinBox* control = growControl(row);
        ASSERT_NE(control, nullptr) << row;
        EXPECT_EQ(control->parentWidget(), window->PluginPanel->element(row));
        // The control stands inside the panel's border, which stays in view all round.
        EXPECT_TRUE(window->PluginPanel->element(row)->contentsRect().contains(control->geometry())) << row;
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(window->confirm->element(row)->text(), confirmCaption);
        EXPECT_TRUE(rowEditable(row));
        EXPECT_FALSE(confirmed(row));
    }

    // Each link packs its own control's value.
    growControl(1)->setValue(3);
    growControl(2)->setValue(7);
    window->Text2->setText(QString::fromStdString(output.string()));
    click(window->confirm->element(2));
    program.dialogs.answers = {automation::Dialogs::Answer::No};
    click(window->confirm->element(1));
    EXPECT_EQ(plugins().Plugins()->item(1).get("Parameters").call("Item", {"Grow"}).toInt32(), 3);
    EXPECT_EQ(plugins().Plugins()->item(2).get("Parameters").call("Item", {"Grow"}).toInt32(), 7);
}

TEST_F(Chain, AFailedCreationLeavesNoRowAndTheNextLinkTakesItsPlace)
{
    // The object of NoControl is registered; its control is not. An unknown plug-in has neither.
    for (const char* name : {"NoControl", "Ghost"}) {
        plugins().CreatePlugin(QString::fromLatin1(name));
        EXPECT_TRUE(program.logLines().back().starts_with("错误429发生 [")) << program.logLines().back();
        EXPECT_EQ(plugins().Plugins()->count(), 0);
        for (QWidget* part : {static_cast<QWidget*>(window->PluginPanel->element(1)),
                              static_cast<QWidget*>(window->upward->element(1)),
                              static_cast<QWidget*>(window->confirm->element(1)),
                              static_cast<QWidget*>(window->delete_->element(1)),
                              static_cast<QWidget*>(window->downward->element(1))})
            EXPECT_TRUE(part->isHidden());
    }
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("PluginCtrl0")), nullptr);

    pick(entryOf("Grow"));
    ASSERT_EQ(plugins().Plugins()->count(), 1);
    EXPECT_EQ(controlGeometry(window->PluginPanel->element(1)).top, 1695.0f);
    EXPECT_TRUE(window->PluginPanel->element(1)->isVisible());
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("PluginCtrl0")).size(), 1);
}

TEST_F(Chain, ConfirmingLocksTheRowAndAsksOnlyOnceEveryLinkIsConfirmed)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));

    // No output folder: refused with a line, nothing changes.
    click(window->confirm->element(1));
    EXPECT_EQ(program.logLines().back(), "输出路径不能为空。");
    EXPECT_FALSE(confirmed(1));
    EXPECT_EQ(window->confirm->element(1)->text(), confirmCaption);

    // A folder that does not exist is not checked for.
    window->Text2->setText(QString::fromStdString((program.folder() / "nowhere").string()));
    click(window->confirm->element(1));
    EXPECT_TRUE(confirmed(1));
    EXPECT_EQ(window->confirm->element(1)->text(), unconfirmCaption);
    EXPECT_TRUE(rowLocked(1));
    EXPECT_TRUE(window->confirm->element(1)->isEnabled());  // so that it can be withdrawn
    EXPECT_TRUE(program.dialogs.messages.empty());

    program.dialogs.answers = {automation::Dialogs::Answer::No};
    const std::size_t logBefore = program.logLines().size();
    click(window->confirm->element(2));
    EXPECT_EQ(program.logLines().size(), logBefore);  // no run was started
    ASSERT_EQ(program.dialogs.messages.size(), 1u);
    EXPECT_EQ(program.dialogs.messages[0].text, allReady);
    EXPECT_EQ(program.dialogs.messages[0].buttons, automation::Dialogs::Buttons::YesNo);
    EXPECT_EQ(program.dialogs.messages[0].icon, automation::Dialogs::Icon::None);
    EXPECT_TRUE(confirmed(1) && confirmed(2));

    // Withdrawn: editable again, and asked once more when confirmed again.
    click(window->confirm->element(1));
    EXPECT_FALSE(confirmed(1));
    EXPECT_EQ(window->confirm->element(1)->text(), confirmCaption);
    EXPECT_TRUE(rowEditable(1));
    EXPECT_EQ(program.dialogs.messages.size(), 1u);
    program.dialogs.answers = {automation::Dialogs::Answer::No};
    click(window->confirm->element(1));
    EXPECT_EQ(program.dialogs.messages.size(), 2u);

    // The row's other buttons do nothing.
    for (ControlFamily<QPushButton>* family : {window->upward, window->downward, window->delete_}) {
        click(window->confirm->element(2));  // editable, so that the button can be pressed
        click(family->element(2));
        EXPECT_EQ(plugins().Plugins()->count(), 2);
        EXPECT_EQ(plugins().Plugins()->item(2).get("Name").toString(), "Same");
        program.dialogs.answers = {automation::Dialogs::Answer::No};
        click(window->confirm->element(2));
    }
}

TEST_F(Chain, ExchangeSwapsTheObjectsButNotTheRows)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));
    QWidget* firstControl = growControl(1);
    plugins().Exchange(1, 2);
    EXPECT_EQ(plugins().Plugins()->item(1).get("Name").toString(), "Same");
    EXPECT_EQ(plugins().Plugins()->item(2).get("Name").toString(), "Grow");
    EXPECT_EQ(growControl(1), firstControl);
}

// The library entries and the chain rows: where they stand, what a click on them makes, the
// links' independence, failed creations, and confirming and un-confirming links.

#include "support/plugin_host.h"

#include "viewer/picture_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;

namespace {

// The confirm button's caption while its row is not confirmed; tests compare it to the button text
// to tell the two states apart.
const QString confirmCaption = QStringLiteral("确认");
// The caption the same button shows once its row is confirmed; clicking it then withdraws the
// confirmation.
const QString unconfirmCaption = QStringLiteral("取消确认");
// The question asked when the last unconfirmed link is confirmed; a queued No answer keeps it from
// starting a run.
const QString allReady = QStringLiteral("所有插件都已准备就绪。确定开始批量修改？");

// Each test starts with three plug-ins installed and one 20 by 20 picture listed, so the library
// entries already exist when the test body runs.
class Chain : public PluginHostTest {
protected:
    void SetUp() override
    {
        // Plug-ins are installed before start() so that the start-up scan finds them.
        installTestPlugin(program.folder(), "Grow");
        installTestPlugin(program.folder(), "Same");
        // NoControl is here so that a failing creation can be tried in the same window as the
        // working plug-ins.
        installTestPlugin(program.folder(), "NoControl");
        start();
        // The library answers once a folder has been listed.
        listInput({{"a.png", texture(20, 20, 5, Qt::red)}});
    }

    int entryOf(const char* name) const
    {
        // indexOf gives a zero-based position, or -1 when the name is not offered; the EXPECT
        // makes a missing name fail the test and not quietly pick entry 0.
        const int index = static_cast<int>(window->pluginManager().AvailablePlugins().indexOf(QLatin1String(name)));
        EXPECT_GE(index, 0) << name;
        // Library entries are numbered from 1, so offer index 0 becomes entry 1.
        return index + 1;
    }

    QSpinBox* growControl(int row) const
    {
        // The spin box is looked for only inside row n's panel, and its name takes a zero-based
        // suffix: row 1 holds PluginCtrl0. It is null for a row whose plug-in has no spin box,
        // such as Same.
        return window->PluginPanel->element(row)->findChild<QSpinBox*>(QStringLiteral("PluginCtrl") +
                                                                         QString::number(row - 1));
    }

    std::vector<Twips> rowGeometry(int n) const
    {
        // The fixed order panel, up, confirm, delete, down is the order the expected geometry
        // vectors below are written in.
        return {controlGeometry(window->PluginPanel->element(n)), controlGeometry(window->upward->element(n)),
                controlGeometry(window->confirm->element(n)), controlGeometry(window->delete_->element(n)),
                controlGeometry(window->downward->element(n))};
    }

    // Editable: the first row has no 上移, the last no 下移.
    bool rowEditable(int n) const
    {
        // The row count decides which of up and down must be enabled. With 3 rows, row 1 needs up
        // off and down on, and row 3 needs up on and down off. A single row needs both off.
        const int rows = plugins().Plugins()->count();
        // Each comparison with == asks the button's state to match its position, not simply to be
        // enabled.
        return window->PluginPanel->element(n)->isEnabled() && window->upward->element(n)->isEnabled() == (n > 1) &&
               window->downward->element(n)->isEnabled() == (n < rows) && window->delete_->element(n)->isEnabled();
    }
    // The confirm button is left out because a confirmed row keeps it enabled so that the
    // confirmation can be withdrawn.
    bool rowLocked(int n) const
    {
        return !window->PluginPanel->element(n)->isEnabled() && !window->upward->element(n)->isEnabled() &&
               !window->downward->element(n)->isEnabled() && !window->delete_->element(n)->isEnabled();
    }
    // Reads the Confirmed property of the n-th plug-in object, counted from 1 like the rows.
    bool confirmed(int n) const { return plugins().Plugins()->item(n).get("Confirmed").toBool(); }
    PluginManager& plugins() const { return window->pluginManager(); }
};

}  // namespace

TEST_F(Chain, LibraryEntriesStandOneIconApartFromTheTemplatesPlace)
{
    const int first = 1, second = 2;
    // The second icon's top, 1495, is 360 + 775 + 360. Each entry stands one icon height plus the
    // first entry's 360-twip top below the one before.
    EXPECT_EQ(controlGeometry(window->picPlugins->element(first)), (Twips{240, 360, 775, 775}));
    EXPECT_EQ(controlGeometry(window->picPlugins->element(second)), (Twips{240, 1495, 775, 775}));
    // Each caption stands 240 twips below its icon's top: 360 + 240 = 600 and 1495 + 240 = 1735.
    EXPECT_EQ(controlGeometry(window->Label4->element(first)).top, 600.0f);
    EXPECT_EQ(controlGeometry(window->Label4->element(second)).top, 1735.0f);
    EXPECT_EQ(controlGeometry(window->Label4->element(first)).left, 1200.0f);
    // The picture keeps its own 48 by 48 pixels, whatever the size of the box that shows it.
    EXPECT_EQ(window->picPlugins->element(first)->picture().size(), QSize(48, 48));
}

TEST_F(Chain, PressingAnEntryPushesIconAndCaptionInUntilReleased)
{
    PictureBox* icon = window->picPlugins->element(1);
    QLabel* caption = window->Label4->element(1);
    const Twips iconAt = controlGeometry(icon), captionAt = controlGeometry(caption);
    // 15 twips is one pixel here (925 pixels are 13875 twips in the resize test). Pressing moves a
    // part one pixel right and one down and keeps its size.
    const auto pushed = [](Twips at) { return Twips{at.left + 15, at.top + 15, at.width, at.height}; };

    // The press lands on the caption, yet the icon must move too: the two parts act as one entry.
    QTest::mousePress(caption, Qt::LeftButton, {}, caption->rect().center());
    EXPECT_EQ(controlGeometry(icon), pushed(iconAt));
    EXPECT_EQ(controlGeometry(caption), pushed(captionAt));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->rect().center());
    EXPECT_EQ(controlGeometry(icon), iconAt);
    EXPECT_EQ(controlGeometry(caption), captionAt);
    // Only the release completes the click that adds the link.
    EXPECT_EQ(plugins().Plugins()->count(), 1);  // and the click made a link
}

TEST_F(Chain, TwoPicksOfOnePluginMakeTwoIndependentLinksInRowsOneBelowTheOther)
{
    const int grow = entryOf("Grow");
    pick(grow);
    pick(grow);

    ASSERT_EQ(plugins().Plugins()->count(), 2);
    // The two items compare unequal, so each pick made its own plug-in object.
    EXPECT_NE(plugins().Plugins()->item(1), plugins().Plugins()->item(2));
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Grow效果添加成功！"), 2);

    // Rows of a 1860-twip control inside a panel with a one-pixel border: one template top below
    // the source panel, then one below the other.
    EXPECT_EQ(rowGeometry(1), (std::vector<Twips>{{120, 1695, 7815, 1890}, {7920, 1695, 1455, 255},
                                                  {7920, 1950, 1455, 1125}, {7920, 3075, 1455, 255},
                                                  {7920, 3330, 1455, 255}}));
    // Row 2 starts 240 twips below row 1's bottom: 1695 + 1890 + 240 = 3825. Its confirm button
    // sits 255 twips lower, at 4080.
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
    // An output folder is set first because confirming is refused while it is empty.
    window->Text2->setText(QString::fromStdString(output.string()));
    // Row 2 is confirmed first so that confirming row 1 completes the chain and brings up the
    // all-ready question.
    click(window->confirm->element(2));
    // The No answer is queued before the click that asks, so the question is answered without
    // starting a run.
    program.dialogs.answers = {automation::Dialogs::Answer::No};
    click(window->confirm->element(1));
    // Each value is read back from its own object's Parameters after both rows are confirmed.
    EXPECT_EQ(plugins().Plugins()->item(1).get("Parameters").call("Item", {"Grow"}).toInt32(), 3);
    EXPECT_EQ(plugins().Plugins()->item(2).get("Parameters").call("Item", {"Grow"}).toInt32(), 7);
}

TEST_F(Chain, AFailedCreationLeavesNoRowAndTheNextLinkTakesItsPlace)
{
    // The object of NoControl is registered; its control is not. An unknown plug-in has neither.
    for (const char* name : {"NoControl", "Ghost"}) {
        // CreatePlugin is called directly because Ghost has no library entry to click.
        plugins().CreatePlugin(QString::fromLatin1(name));
        EXPECT_TRUE(program.logLines().back().starts_with("错误429发生 [")) << program.logLines().back();
        // The link count stays 0 after each failure, so no half-made link is kept.
        EXPECT_EQ(plugins().Plugins()->count(), 0);
        // All five parts of row 1 stay hidden after each failed try.
        for (QWidget* part : {static_cast<QWidget*>(window->PluginPanel->element(1)),
                              static_cast<QWidget*>(window->upward->element(1)),
                              static_cast<QWidget*>(window->confirm->element(1)),
                              static_cast<QWidget*>(window->delete_->element(1)),
                              static_cast<QWidget*>(window->downward->element(1))})
            EXPECT_TRUE(part->isHidden());
    }
    // NoControl's failure leaves no stray control under the window.
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("PluginCtrl0")), nullptr);

    pick(entryOf("Grow"));
    ASSERT_EQ(plugins().Plugins()->count(), 1);
    // The new link gets row 1 at the usual top of 1695, so the two failures used up no row.
    EXPECT_EQ(controlGeometry(window->PluginPanel->element(1)).top, 1695.0f);
    EXPECT_TRUE(window->PluginPanel->element(1)->isVisible());
    // Exactly one PluginCtrl0 exists, so nothing from the failed tries remains under that name.
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("PluginCtrl0")).size(), 1);
}

TEST_F(Chain, ConfirmingLocksTheRowAndAsksOnlyOnceEveryLinkIsConfirmed)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));

    // No output folder: refused with a line, nothing changes.
    click(window->confirm->element(1));
    // With the output box empty the click only logs the refusal.
    EXPECT_EQ(program.logLines().back(), "输出路径不能为空。");
    EXPECT_FALSE(confirmed(1));
    EXPECT_EQ(window->confirm->element(1)->text(), confirmCaption);

    // A folder that does not exist is not checked for.
    window->Text2->setText(QString::fromStdString((program.folder() / "nowhere").string()));
    // The path names a folder that does not exist, yet the confirmation goes through.
    click(window->confirm->element(1));
    EXPECT_TRUE(confirmed(1));
    EXPECT_EQ(window->confirm->element(1)->text(), unconfirmCaption);
    EXPECT_TRUE(rowLocked(1));
    EXPECT_TRUE(window->confirm->element(1)->isEnabled());  // so that it can be withdrawn
    // With row 2 still unconfirmed, nothing is asked yet.
    EXPECT_TRUE(program.dialogs.messages.empty());

    program.dialogs.answers = {automation::Dialogs::Answer::No};
    // The log size is noted so that a started run would show up as new lines.
    const std::size_t logBefore = program.logLines().size();
    // Confirming the last unconfirmed row asks the all-ready question once, with Yes and No
    // buttons and no icon.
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
    // Withdrawing asks nothing: the count of questions is still one.
    EXPECT_EQ(program.dialogs.messages.size(), 1u);
    program.dialogs.answers = {automation::Dialogs::Answer::No};
    click(window->confirm->element(1));
    // Confirming row 1 again makes every link confirmed once more, so the question is asked a
    // second time.
    EXPECT_EQ(program.dialogs.messages.size(), 2u);
}

TEST_F(Chain, MovingAndDeletingLinksKeepsTheirValuesAndConfirmation)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));
    pick(entryOf("Grow"));
    // The two Grow links get 3 and 7 so that each can be followed through the moves.
    growControl(1)->setValue(3);
    growControl(3)->setValue(7);
    const std::vector<std::vector<Twips>> rows{rowGeometry(1), rowGeometry(2), rowGeometry(3)};
    window->Text2->setText(QString::fromStdString(output.string()));
    // Only Same, in row 2, is confirmed; the later checks show the confirmation moving with the
    // link.
    click(window->confirm->element(2));
    EXPECT_FALSE(window->upward->element(1)->isEnabled());
    EXPECT_FALSE(window->downward->element(3)->isEnabled());
    EXPECT_TRUE(window->downward->element(1)->isEnabled());

    // Reads each link's Name property in row order, from 1 to the current count.
    const auto order = [&] {
        std::vector<std::string> names;
        for (int n = 1; n <= plugins().Plugins()->count(); ++n)
            names.push_back(plugins().Plugins()->item(n).get("Name").toString());
        return names;
    };
    // Moving down swaps rows 1 and 2: Same arrives in row 1 with its confirmation, and Grow 3 goes
    // to row 2.
    click(window->downward->element(1));  // Grow 3 below the confirmed Same
    EXPECT_EQ(order(), (std::vector<std::string>{"Same", "Grow", "Grow"}));
    EXPECT_TRUE(confirmed(1));
    EXPECT_TRUE(rowLocked(1));
    EXPECT_EQ(window->confirm->element(1)->text(), unconfirmCaption);
    EXPECT_TRUE(rowEditable(2));
    EXPECT_EQ(window->confirm->element(2)->text(), confirmCaption);
    EXPECT_EQ(growControl(2)->value(), 3);
    // The links change rows but the rows keep their geometry, so each row is checked against the
    // geometry noted before the move.
    for (int n = 1; n <= 3; ++n)  // the rows stay where the rules put them
        EXPECT_EQ(rowGeometry(n), rows[static_cast<std::size_t>(n - 1)]) << n;

    // Moving row 3 up swaps rows 2 and 3, so row 2's spin box now shows 7 and row 3's shows 3.
    click(window->upward->element(3));  // Grow 7 above Grow 3
    EXPECT_EQ(growControl(2)->value(), 7);
    EXPECT_EQ(growControl(3)->value(), 3);

    // Deleting asks first; the rows below move up, the last row goes.
    click(window->confirm->element(1));  // editable, so that it can be deleted
    program.dialogs.answers = {automation::Dialogs::Answer::No};
    // Answered No, the question is asked but all three links stay.
    click(window->delete_->element(1));
    ASSERT_FALSE(program.dialogs.messages.empty());
    EXPECT_EQ(program.dialogs.messages.back().text, QStringLiteral("确定删除第1个效果（Same）吗？"));
    EXPECT_EQ(order().size(), 3u);
    program.dialogs.answers = {automation::Dialogs::Answer::Yes};
    // With Yes, Same goes; Grow 7 and Grow 3 move up to rows 1 and 2, and the last row, with its
    // PluginCtrl2, is hidden or removed.
    click(window->delete_->element(1));
    EXPECT_EQ(order(), (std::vector<std::string>{"Grow", "Grow"}));
    EXPECT_EQ(growControl(1)->value(), 7);
    EXPECT_EQ(growControl(2)->value(), 3);
    EXPECT_EQ(rowGeometry(1), rows[0]);
    EXPECT_EQ(rowGeometry(2), rows[1]);
    EXPECT_TRUE(window->PluginPanel->element(3)->isHidden());
    EXPECT_TRUE(window->confirm->element(3)->isHidden());
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("PluginCtrl2")).size(), 0);
    EXPECT_TRUE(rowEditable(1) && rowEditable(2));

    // The run takes the links in their new order, with their values.
    program.dialogs.answers = {automation::Dialogs::Answer::No};
    // The second confirmation asks the all-ready question, which the queued No answers, so chain()
    // is read without a run.
    click(window->confirm->element(1));
    click(window->confirm->element(2));
    const batch::Chain chain = plugins().chain();
    ASSERT_EQ(chain.links.size(), 2u);
    // The chain lists the links in their new row order, each with its parameter as a name and
    // value pair.
    EXPECT_EQ(chain.links[0].parameters, (std::vector<batch::Parameter>{{"Grow", 7}}));
    EXPECT_EQ(chain.links[1].parameters, (std::vector<batch::Parameter>{{"Grow", 3}}));

    // A link added after a deletion takes the freed row.
    pick(entryOf("Same"));
    // The freed row 3 is reused with the geometry it had before the deletion.
    EXPECT_EQ(rowGeometry(3), rows[2]);
    EXPECT_TRUE(window->PluginPanel->element(3)->isVisible());
}

TEST_F(Chain, AChainFileThatCannotBeLoadedLeavesTheChainAsItWas)
{
    pick(entryOf("Grow"));
    growControl(1)->setValue(9);
    const auto chainWith = [](const std::string& links) {
        // Wraps the given link objects in the file's fixed format and version envelope.
        return R"({"format": "texmill-chain", "version": 1, "links": [)" + links + "]}";
    };
    const std::string grow =
        R"({"plugin": "Grow", "parameters": [{"name": "Grow", "type": "integer", "value": 4}]})";
    struct Case {
        const char* what;
        std::string text;
        std::string said;  // the start of what the log and the message box say
    };
    // The first case names an installed Grow link next to a missing one; the chain must still stay
    // unchanged, so the file is loaded all or nothing.
    const Case cases[] = {
        {"a plug-in not installed", chainWith(grow + R"(, {"plugin": "Ghost", "parameters": []})"),
         "处理链中的插件没有安装：Ghost。未载入任何效果。"},
        {"not a chain file", "{ not json", "处理链文件“" + (program.folder() / "chain.json").string() + "”第 1 行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same file and queues its path as the open dialog's answer.
        writeFile(program.folder() / "chain.json", c.text);
        program.dialogs.fileAnswers.push_back(QString::fromStdString((program.folder() / "chain.json").string()));
        window->mnuOpenChain->trigger();
        EXPECT_TRUE(program.logLines().back().starts_with(c.said)) << program.logLines().back();
        ASSERT_FALSE(program.dialogs.messages.empty());
        // The message box shows the same text as the last log line.
        EXPECT_EQ(program.dialogs.messages.back().text.toStdString(), program.logLines().back());
        ASSERT_EQ(plugins().Plugins()->count(), 1);
        EXPECT_EQ(growControl(1)->value(), 9);
        // Row 2 may never have been made, so a null element also counts as no row.
        EXPECT_TRUE(window->PluginPanel->element(2) == nullptr || window->PluginPanel->element(2)->isHidden());
    }

    // A good one takes the chain's place.
    writeFile(program.folder() / "chain.json", chainWith(grow + ", " + grow));
    program.dialogs.fileAnswers.push_back(QString::fromStdString((program.folder() / "chain.json").string()));
    window->mnuOpenChain->trigger();
    ASSERT_EQ(plugins().Plugins()->count(), 2);
    EXPECT_EQ(growControl(1)->value(), 4);
    EXPECT_EQ(growControl(2)->value(), 4);
    // Loaded links start unconfirmed and editable.
    EXPECT_TRUE(rowEditable(1) && rowEditable(2));

    // How its results are saved shows in the 链 menu: the run uses it and a save writes it back.
    writeFile(program.folder() / "chain.json",
              R"({"format": "texmill-chain", "version": 1, "edgePadding": true, "flashFrames": "strip", "links": [)" + grow + "]}");
    program.dialogs.fileAnswers.push_back(QString::fromStdString((program.folder() / "chain.json").string()));
    window->mnuOpenChain->trigger();
    EXPECT_TRUE(plugins().chain().edgePadding);
    EXPECT_EQ(plugins().chain().flashFrames, batch::FlashFrames::Strip);
    EXPECT_TRUE(window->mnuEdgePadding->isChecked());
    EXPECT_TRUE(window->mnuFramesStrip->isChecked());
    // currentChain, unlike the chain as loaded, is read back from the window, so it shows that the
    // menu choices carry into a saved chain.
    const batch::Chain saved = plugins().currentChain();
    EXPECT_TRUE(saved.edgePadding);
    EXPECT_EQ(saved.flashFrames, batch::FlashFrames::Strip);
}

TEST_F(Chain, TheLastSessionComesBackAndWhatHasGoneIsLoggedAndSkipped)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));
    growControl(1)->setValue(6);
    chooseOutput();
    chooseFromMenu(window->mnuChain, window->mnuEdgePadding);
    chooseFromMenu(window->mnuFrames, window->mnuFramesSeparate);
    {
        // The watch is held in its own block so that it stops acting on modal windows once the
        // source viewer has been zoomed.
        const ModalWindowWatch watch([](QWidget& modal) { click(qobject_cast<PictureViewer*>(&modal)->zoomInButton()); });
        // Element 0 is the source panel; clicking it opens the picture viewer, and one zoom-in
        // click leaves the zoom at 1.25.
        click(window->PluginPanel->element(0));  // the source, zoomed in once
    }
    window->move(40, 30);
    const QRect placed = window->geometry();
    window->close();

    // The window is destroyed and a new one started in the same program folder, so all it shows
    // next must come from there.
    window.reset();
    start();
    EXPECT_EQ(window->Text1->text().toStdString(), input.string());
    EXPECT_EQ(window->List2->count(), 1);  // listed, as the 打开 button lists it
    EXPECT_EQ(window->Text2->text().toStdString(), output.string());
    ASSERT_EQ(plugins().Plugins()->count(), 2);
    EXPECT_EQ(growControl(1)->value(), 6);
    EXPECT_EQ(plugins().Plugins()->item(2).get("Name").toString(), "Same");
    EXPECT_EQ(window->geometry(), placed);
    EXPECT_TRUE(window->mnuEdgePadding->isChecked());
    EXPECT_TRUE(window->mnuFramesSeparate->isChecked());
    EXPECT_EQ(window->pictureZoom(), std::optional(1.25));

    // Since then the output folder has gone and Same is no longer installed.
    window->close();
    window.reset();
    // Removing the output folder and Same's plug-in folder between sessions makes both restored
    // items stale.
    std::filesystem::remove_all(output);
    std::filesystem::remove_all(program.folder() / "plug-ins" / "Same");
    start();
    const std::vector<std::string> log = program.logLines();
    // Each skipped item gets its own log line, and no message box is shown.
    EXPECT_NE(std::find(log.begin(), log.end(), "上次的输出文件夹已不存在，已跳过：" + output.string()), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "上次的处理链中的插件没有安装，已跳过：Same"), log.end());
    EXPECT_EQ(window->Text2->text(), QString());
    ASSERT_EQ(plugins().Plugins()->count(), 1);
    // Grow's value survives even though the link after it was dropped.
    EXPECT_EQ(growControl(1)->value(), 6);
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(Chain, ExchangeSwapsTheObjectsButNotTheRows)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));
    QWidget* firstControl = growControl(1);
    // Exchange swaps the objects in the list but leaves the row widgets in place.
    plugins().Exchange(1, 2);
    EXPECT_EQ(plugins().Plugins()->item(1).get("Name").toString(), "Same");
    EXPECT_EQ(plugins().Plugins()->item(2).get("Name").toString(), "Grow");
    // Row 1 keeps the very spin box it had, even though its object is now Same.
    EXPECT_EQ(growControl(1), firstControl);
}

TEST_F(Chain, TheWindowGrowsItsFileListChainAreaAndLogWhileTheRowsKeepTheirGeometry)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));
    QWidget* client = window->centralWidget();
    // The client area starts at its designed size, which is also its minimum.
    const QSize designed(925, 680);  // 13875 x 10200 twips
    ASSERT_EQ(client->size(), designed);
    EXPECT_EQ(client->minimumSize(), designed);
    const std::vector<Twips> rows[] = {rowGeometry(1), rowGeometry(2)};
    const QRect fileList = window->List2->geometry();
    const QRect chainArea = window->Frame1->geometry();
    const QSize chainView = window->Frame1->scrollArea()->viewport()->size();
    const QRect log = window->List1->geometry();
    const QRect library = window->Frame2->geometry();
    const QRect logo = window->Picture1->geometry();

    // The window grows 300 pixels wide and 200 high; the asserts below show that the file list,
    // chain area and library get 150 of the height and the log the other 50.
    window->resize(window->size() + QSize(300, 200));
    // A zero wait lets the pending resize and layout events run before anything is measured.
    QTest::qWait(0);
    ASSERT_EQ(client->size(), designed + QSize(300, 200));
    EXPECT_EQ(window->List2->height(), fileList.height() + 150);
    EXPECT_EQ(window->Frame1->size(), chainArea.size() + QSize(300, 150));
    EXPECT_EQ(window->Frame1->scrollArea()->viewport()->size(), chainView + QSize(300, 150));
    // The log moves down 150, grows 50 taller and takes all 300 of the width.
    EXPECT_EQ(window->List1->geometry(), QRect(log.topLeft() + QPoint(0, 150), log.size() + QSize(300, 50)));
    EXPECT_EQ(window->Frame2->geometry(), library.translated(0, 150));
    EXPECT_EQ(window->Picture1->geometry(), logo);
    // The button's x grows by the full width change, so it keeps its distance from the right edge.
    EXPECT_EQ(window->Command1->x(), 813 + 300);
    EXPECT_EQ(window->StatusBar1->geometry().bottom(), client->height() - 1);
    EXPECT_EQ(rowGeometry(1), rows[0]);
    EXPECT_EQ(rowGeometry(2), rows[1]);
    // A row added now stands where it would have stood.
    pick(entryOf("Grow"));
    // Row 3's top is row 2's bottom plus the template's top: 3825 + 1890 + 240 = 5955, as it would
    // be at the designed size.
    EXPECT_EQ(controlGeometry(window->PluginPanel->element(3)).top,
              rows[1][0].top + rows[1][0].height + controlGeometry(window->PluginPanel->templateElement()).top);

    // Nothing holds it to a size: the window system may maximise it. Made as small as it goes,
    // it is back as designed.
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Shrinking to the minimum hint must bring back the designed size and the first geometry
    // exactly.
    window->resize(window->minimumSizeHint());
    QTest::qWait(0);
    EXPECT_EQ(client->size(), designed);
    EXPECT_EQ(window->List1->geometry(), log);
    EXPECT_EQ(window->Frame1->geometry(), chainArea);
}

namespace {

// The controls that Tab reaches from `first` on, until it comes back to it.
std::vector<QWidget*> tabbingFrom(QWidget* first)
{
    // Focus is set with the Tab reason so that the first widget shows focus as it would when
    // tabbed to.
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached{first};
    // At most 100 presses, so a Tab cycle that never comes back to first still ends.
    for (int k = 0; k < 100; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // Returning to the starting widget ends the cycle; first is not added a second time.
        if (now == first)
            break;
        reached.push_back(now);
    }
    return reached;
}

std::vector<std::string> names(const std::vector<QWidget*>& controls)
{
    std::vector<std::string> named;
    for (const QWidget* control : controls)
        named.push_back(control ? control->accessibleDescription().toStdString() : "(none)");
    return named;
}

}  // namespace

TEST_F(Chain, TabReachesEveryControlInTheOrderTheyStandAndShowsWhereItIs)
{
    pick(entryOf("Grow"));
    pick(entryOf("Same"));
    pick(entryOf("Grow"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    std::vector<QWidget*> expected{window->Text1, window->Command2, window->Command1, window->Text2,
                                   window->Command3, window->List2};
    // Every library entry comes after the file list, in offer order from 1.
    for (int n = 1; n <= plugins().AvailablePlugins().size(); ++n)
        expected.push_back(window->picPlugins->element(n));
    // The source panel, element 0, comes before the chain rows.
    expected.push_back(window->PluginPanel->element(0));
    for (int n = 1; n <= 3; ++n) {
        expected.push_back(window->PluginPanel->element(n));
        expected.push_back(window->findChild<QWidget*>(QStringLiteral("PluginCtrl") + QString::number(n - 1)));
        // Each row gives its panel, its spin box, then its buttons, leaving out up on the first
        // row and down on the last.
        if (n > 1)
            expected.push_back(window->upward->element(n));  // the first row has none to go above
        expected.push_back(window->confirm->element(n));
        expected.push_back(window->delete_->element(n));
        if (n < 3)
            expected.push_back(window->downward->element(n));
    }
    // The log and the continue-on-error box close the cycle.
    expected.insert(expected.end(), {window->List1, window->chkContinueOnError});
    // The lists are compared by accessible description, so a mismatch prints readable names
    // instead of pointers.
    EXPECT_EQ(names(tabbingFrom(window->Text1)), names(expected));

    // Moving a link keeps the order of the rows as they stand.
    click(window->downward->element(1));
    // After the move, Tab from row 2's panel still reaches PluginCtrl1, the control that belongs
    // to row 2.
    const std::vector<QWidget*> afterMove = tabbingFrom(window->PluginPanel->element(2));
    ASSERT_GE(afterMove.size(), 2u);
    EXPECT_EQ(afterMove[1], window->findChild<QWidget*>(QStringLiteral("PluginCtrl1")));

    // A library entry or a row in focus shows it, and Space is its click.
    PictureBox* entry = window->picPlugins->element(1);
    // Grabbing before and after focusing shows that focus changes how the entry is drawn.
    const QImage unfocused = entry->grab().toImage();
    entry->setFocus(Qt::TabFocusReason);
    EXPECT_NE(entry->grab().toImage(), unfocused);
    const int links = plugins().Plugins()->count();
    // Space on a focused entry adds one link, as a click does.
    QTest::keyClick(entry, Qt::Key_Space);
    EXPECT_EQ(plugins().Plugins()->count(), links + 1);
    // Return on a row panel asks a question; Cancel is queued so that it is answered at once.
    program.dialogs.answers.push_back(automation::Dialogs::Answer::Cancel);
    window->PluginPanel->element(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->PluginPanel->element(1), Qt::Key_Return);
    ASSERT_FALSE(program.dialogs.messages.empty());
    EXPECT_TRUE(program.dialogs.messages.back().text.startsWith(QStringLiteral("请问您需要单独预览")));

    // The keys the menus and the run answer to.
    EXPECT_EQ(window->mnuOpenChain->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(window->mnuSaveChain->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(window->mnuQuit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The whole flow from the window with the program's own Glow plug-in and the real engine: a
// user lists a folder, picks an output folder, adds a Glow link, chooses its colour, previews
// it, confirms it and runs the batch.

#include "support/plugin_host.h"

#include "viewer/picture_viewer.h"

#include "batch/chain_file.h"
#include "batch/chain_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;
using Answer = automation::Dialogs::Answer;

namespace {

class GlowFlow : public PluginHostTest {};

// Alpha-weighted distance of `pixel` from the pure colour `hue`: small when the pixel is that colour.
int hueDistance(QColor pixel, QColor hue)
{
    return std::abs(pixel.red() - hue.red()) + std::abs(pixel.green() - hue.green()) +
           std::abs(pixel.blue() - hue.blue());
}

}  // namespace

TEST_F(GlowFlow, AUserGlowsAFolderOfTexturesFromTheWindow)
{
    installGlow(program.folder());
    start();
    ASSERT_EQ(window->pluginManager().AvailablePlugins(), QStringList{QStringLiteral("Glow")});

    // 40 x 30 textures, transparent with an opaque square 10 pixels in from every edge.
    const QColor red(255, 0, 0);
    listInput({{"crate.png", texture(40, 30, 10, red)}, {"barrel.png", texture(40, 30, 10, red)}});
    chooseOutput();
    ASSERT_EQ(window->List2->count(), 2);

    pick(1);
    EXPECT_EQ(program.logLines().back(), "Glow效果添加成功！");
    QWidget* control = window->findChild<QWidget*>(QStringLiteral("PluginCtrl0"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(controlGeometry(window->PluginPanel->element(1)), (Twips{120, 1695, 7815, 1890}));
    const QColor cyan(0, 255, 255);
    program.dialogs.colourAnswers.push_back(cyan);
    click(control->findChild<QWidget*>(QStringLiteral("Picture2")));  // the colour swatch

    // A preview of the link, shown in the picture window.
    program.dialogs.answers.push_back(Answer::Yes);
    QSize previewed;
    {
        const ModalWindowWatch watch(
            [&](QWidget& modal) { previewed = qobject_cast<PictureViewer*>(&modal)->picture().size(); });
        PictureBox* panel = window->PluginPanel->element(1);
        click(panel, QPoint(panel->width() - 20, 20));
    }
    EXPECT_EQ(previewed, QSize(50, 40));

    program.dialogs.answers.push_back(Answer::Yes);
    click(window->confirm->element(1));
    EXPECT_EQ(program.logLines().back(), "操作成功完成。");
    // The files run side by side: the progress line counts them in the order they finished.
    const QString lastSaved = window->List1->item(window->List1->count() - 2)->text();
    EXPECT_TRUE(lastSaved == "crate.png已经被储存到" + window->Text2->text() + "(1/2)" ||
                lastSaved == "barrel.png已经被储存到" + window->Text2->text() + "(1/2)")
        << lastSaved.toStdString();

    for (const char* name : {"crate.png", "barrel.png"}) {
        SCOPED_TRACE(name);
        const QImage result = readPicture(output / name);
        ASSERT_EQ(result.size(), QSize(50, 40));
        // The picture moved 5 pixels in: its opaque square now spans 15..34 x 15..24.
        EXPECT_EQ(result.pixelColor(0, 0).alpha(), 0);  // the margin, beyond the glow
        EXPECT_EQ(result.pixelColor(49, 39).alpha(), 0);
        // The square is tinted half-way towards cyan.
        const QColor inside = result.pixelColor(25, 20);
        EXPECT_EQ(inside.alpha(), 255);
        EXPECT_NEAR(inside.red(), 128, 8);
        EXPECT_NEAR(inside.green(), 128, 8);
        EXPECT_NEAR(inside.blue(), 128, 8);
        // Around it the glow, in the chosen colour, fading outwards.
        const QColor near = result.pixelColor(13, 20);
        const QColor far = result.pixelColor(10, 20);
        EXPECT_GT(near.alpha(), 0);
        EXPECT_GT(near.alpha(), far.alpha());
        EXPECT_LT(hueDistance(near, cyan), 40);
    }
    EXPECT_EQ(openDocuments(), 0);

    // The workers wrote what the chain's own steps write, byte for byte.
    batch::ChainRunner direct(window->pluginManager().chain());
    for (const char* name : {"crate.png", "barrel.png"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path expected = program.folder() / (std::string("direct-") + name);
        direct.run((input / name).string(), expected.string());
        EXPECT_EQ(readFile(output / name), readFile(expected));
    }
}

TEST_F(GlowFlow, AChainSavedInTheWindowRunsInAFreshWindowAsTheCommandLineRunsIt)
{
    installGlow(program.folder());
    installTestPlugin(program.folder(), "Grow");
    start();
    const std::vector<std::pair<std::string, QImage>> textures{{"crate.png", texture(40, 30, 10, QColor(255, 0, 0))},
                                                               {"barrel.png", texture(30, 40, 8, QColor(0, 0, 255))}};
    listInput(textures);
    chooseOutput();
    const QStringList offered = window->pluginManager().AvailablePlugins();
    pick(static_cast<int>(offered.indexOf(QStringLiteral("Glow"))) + 1);
    pick(static_cast<int>(offered.indexOf(QStringLiteral("Grow"))) + 1);
    program.dialogs.colourAnswers.push_back(QColor(0, 255, 255));
    click(window->findChild<QWidget*>(QStringLiteral("PluginCtrl0"))->findChild<QWidget*>(QStringLiteral("Picture2")));
    window->findChild<QSpinBox*>(QStringLiteral("PluginCtrl1"))->setValue(3);

    const std::filesystem::path chainFile = program.folder() / "my chain.json";
    program.dialogs.fileAnswers.push_back(QString::fromStdString(chainFile.string()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(program.dialogs.fileSaves, std::vector<bool>{true});
    EXPECT_EQ(program.logLines().back(), "处理链已保存到" + chainFile.string());

    // A fresh window loads it: the links, and each control showing the saved values.
    window.reset();
    start();
    listInput(textures);
    chooseOutput();
    program.dialogs.fileAnswers.push_back(QString::fromStdString(chainFile.string()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(window->pluginManager().Plugins()->count(), 2);
    EXPECT_EQ(program.logLines().back(), "已载入处理链：" + chainFile.string());
    EXPECT_EQ(window->findChild<QSpinBox*>(QStringLiteral("PluginCtrl1"))->value(), 3);
    const automation::Value glowControl = window->pluginManager().Plugins()->item(1).get("Control").get("object");
    EXPECT_EQ(glowControl.get("Color").toInt32(), 0xFFFF00);  // cyan, red in the low byte

    program.dialogs.answers.push_back(Answer::Yes);
    click(window->confirm->element(1));
    click(window->confirm->element(2));
    ASSERT_EQ(program.logLines().back(), "操作成功完成。");

    // The command line, on the same chain file, writes the same bytes.
    const std::filesystem::path byCommandLine = program.folder() / "by-command-line";
    QProcess batch;
    batch.start(QStringLiteral(BATCH_PROGRAM),
                {"-q", "-c", QString::fromStdString(chainFile.string()), "--plug-ins",
                 QString::fromStdString((program.folder() / "plug-ins").string()), QString::fromStdString(input.string()),
                 QString::fromStdString(byCommandLine.string())});
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
    for (const auto& [name, picture] : textures) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readPicture(output / name).size(), picture.size() + QSize(13, 13));
        EXPECT_EQ(readFile(output / name), readFile(byCommandLine / name));
    }

    // The window's run kept the journal the command line keeps: resumed there with the same
    // chain file, it redoes only what is missing (as after a run stopped halfway).
    const std::string crate = readFile(output / "crate.png");
    std::filesystem::remove(output / "barrel.png");
    const std::filesystem::path report = program.folder() / "resumed.json";
    QProcess resumed;
    resumed.start(QStringLiteral(BATCH_PROGRAM),
                  {"-q", "--resume", "-c", QString::fromStdString(chainFile.string()), "--plug-ins",
                   QString::fromStdString((program.folder() / "plug-ins").string()), "--report",
                   QString::fromStdString(report.string()), QString::fromStdString(input.string()),
                   QString::fromStdString(output.string())});
    ASSERT_TRUE(resumed.waitForFinished(60000));
    ASSERT_EQ(resumed.exitCode(), 0) << resumed.readAllStandardError().toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(report))).object().value("summary").toObject();
    EXPECT_EQ(summary.value("done").toInt(), 1);
    EXPECT_EQ(summary.value("skipped").toInt(), 1);
    EXPECT_EQ(readFile(output / "crate.png"), crate);
    EXPECT_EQ(readFile(output / "barrel.png"), readFile(byCommandLine / "barrel.png"));
}

TEST_F(GlowFlow, WhenALinkAfterGlowFailsNothingStaysOpenInTheEngine)
{
    installGlow(program.folder());
    installTestPlugin(program.folder(), "Broken");
    start();
    listInput({{"crate.png", texture(40, 30, 10, QColor(255, 0, 0))}});
    chooseOutput();
    const QStringList offered = window->pluginManager().AvailablePlugins();
    pick(static_cast<int>(offered.indexOf(QStringLiteral("Glow"))) + 1);
    pick(static_cast<int>(offered.indexOf(QStringLiteral("Broken"))) + 1);

    // Glow's new document reaches the failing link; whoever fails, the host closes what is left.
    EXPECT_EQ(window->pluginManager().PreviewToIndex(2), QString());
    EXPECT_EQ(openDocuments(), 0);

    program.dialogs.answers.push_back(Answer::Yes);
    click(window->confirm->element(1));
    click(window->confirm->element(2));
    EXPECT_FALSE(std::filesystem::exists(output / "crate.png"));
    EXPECT_EQ(openDocuments(), 0);
}

TEST_F(GlowFlow, TheChainMenuSetsEdgePaddingAndFlashFramesForPreviewRunAndChainFile)
{
    installGlow(program.folder());
    start();
    listInput({{"crate.png", texture(40, 30, 10, QColor(255, 0, 0))}});
    chooseOutput();
    pick(1);
    auto* flash = window->findChild<QWidget*>(QStringLiteral("PluginCtrl0"))->findChild<QCheckBox*>(QStringLiteral("Check1"));
    ASSERT_NE(flash, nullptr);
    ASSERT_TRUE(flash->isChecked());  // 闪烁效果 is on by default
    // Tab goes from the row's panel through the control's inputs to the row's buttons.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->PluginPanel->element(1)->setFocus(Qt::TabFocusReason);
    QStringList tabbed;
    for (int k = 0; k < 5; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tabbed.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(tabbed, (QStringList{"Picture2", "Check1", "Text4", "Text3", "confirm"}));
    const auto corner = [](const std::filesystem::path& file) { return readPicture(file).pixelColor(0, 0); };
    const QColor transparentWhite(255, 255, 255, 0);

    // Without edge padding, the transparent margin is saved white; with it, it takes the colour
    // of the nearest visible pixel, in the preview as in the run.
    EXPECT_EQ(corner(window->pluginManager().PreviewIndex(1).toStdString()), transparentWhite);
    chooseFromMenu(window->mnuChain, window->mnuEdgePadding);
    const QColor padded = corner(window->pluginManager().PreviewIndex(1).toStdString());
    EXPECT_EQ(padded.alpha(), 0);
    EXPECT_NE(padded, transparentWhite);

    chooseFromMenu(window->mnuFrames, window->mnuFramesSeparate);
    program.dialogs.answers.push_back(Answer::Yes);
    click(window->confirm->element(1));
    ASSERT_EQ(program.logLines().back(), "操作成功完成。");
    EXPECT_FALSE(std::filesystem::exists(output / "crate.png"));
    std::vector<std::string> frames;
    for (int phase = 0; phase < 4; ++phase) {
        const std::filesystem::path frame = output / ("crate_" + std::to_string(phase) + ".png");
        ASSERT_TRUE(std::filesystem::exists(frame)) << frame;
        EXPECT_EQ(readPicture(frame).size(), QSize(50, 40));
        EXPECT_EQ(corner(frame), padded);
        frames.push_back(readFile(frame));
    }
    EXPECT_NE(frames[0], frames[1]);  // the second phase glows stronger

    // A second run would replace those frames: the window asks first, and Cancel keeps them.
    click(window->confirm->element(1));
    program.dialogs.answers.push_back(Answer::Yes);
    program.dialogs.answers.push_back(Answer::Cancel);
    click(window->confirm->element(1));
    ASSERT_TRUE(program.dialogs.answers.empty());
    EXPECT_TRUE(program.dialogs.messages.back().text.startsWith(QStringLiteral("输出文件夹中已有1个同名文件")));
    EXPECT_EQ(readFile(output / "crate_0.png"), frames[0]);

    // Withdrawn, set to a strip and confirmed again: one picture four times as wide.
    click(window->confirm->element(1));
    chooseFromMenu(window->mnuFrames, window->mnuFramesStrip);
    program.dialogs.answers.push_back(Answer::Yes);
    click(window->confirm->element(1));
    ASSERT_EQ(program.logLines().back(), "操作成功完成。");
    EXPECT_EQ(readPicture(output / "crate.png").size(), QSize(200, 40));

    // The chain file carries both settings.
    const std::filesystem::path chainFile = program.folder() / "framed.json";
    program.dialogs.fileAnswers.push_back(QString::fromStdString(chainFile.string()));
    chooseFromMenu(window->mnuFile, window->mnuSaveChain);
    const batch::Chain saved = batch::readChainFile(QString::fromStdString(chainFile.string()));
    EXPECT_TRUE(saved.edgePadding);
    EXPECT_EQ(saved.flashFrames, batch::FlashFrames::Strip);
}

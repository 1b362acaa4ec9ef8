// Previews and the batch run on the real engine: what is rendered and shown, what is saved,
// what is logged, and what a failure leaves behind.

#include "support/plugin_host.h"

#include "viewer/picture_viewer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace texmill;
using namespace texmill::testing;
using Answer = automation::Dialogs::Answer;

namespace {

const std::string preparing = "正在准备...";
const std::string completed = "操作成功完成。";
const std::string creatingPreview = "正常创建预览，请稍候...";

class Runs : public PluginHostTest {
protected:
    // Grow, Same and Broken installed; the program started with a folder of textures listed.
    void startWith(const std::vector<std::pair<std::string, QImage>>& textures)
    {
        installTestPlugin(program.folder(), "Grow");
        installTestPlugin(program.folder(), "Same");
        installTestPlugin(program.folder(), "Broken");
        start();
        listInput(textures);
    }

    // A new link of `name`; a Grow link grows each picture by `grow` pixels.
    void addLink(const char* name, int grow = 0)
    {
        const int entry = static_cast<int>(window->pluginManager().AvailablePlugins().indexOf(QLatin1String(name))) + 1;
        pick(entry);
        const int row = window->pluginManager().Plugins()->count();
        auto* control = window->findChild<QSpinBox*>(QStringLiteral("PluginCtrl") + QString::number(row - 1));
        ASSERT_NE(control, nullptr);
        control->setValue(grow);
    }

    // Confirms every link, answering `answer` to the question that follows the last.
    void confirmAll(Answer answer = Answer::Yes)
    {
        program.dialogs.answers.push_back(answer);
        for (int row = 1; row <= window->pluginManager().Plugins()->count(); ++row)
            click(window->confirm->element(row));
    }

    QString listed(int i) const { return window->List2->item(i)->text(); }
    std::filesystem::path previewFile() const { return program.folder() / "preview" / "preview0.png"; }

    // Clicks chain row n's panel beside its control and answers the preview question; the
    // picture window that follows is looked at and closed. What it was shown, or nothing.
    std::optional<QString> previewByClick(int row, Answer answer)
    {
        program.dialogs.answers.push_back(answer);
        std::optional<QString> shown;
        if (answer != Answer::Cancel)
            whenModalWindowOpens([&](QWidget& modal) {
                if (auto* viewer = qobject_cast<PictureViewer*>(&modal))
                    shown = viewer->pic();
            });
        PictureBox* panel = window->PluginPanel->element(row);
        click(panel, QPoint(panel->width() - 10, 10));
        return shown;
    }
};

}  // namespace

TEST_F(Runs, TheBatchSavesEveryFileThroughTheChainAndReportsEachOnOneLine)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}, {"b.png", texture(30, 24, 6, Qt::blue)}});
    chooseOutput();
    addLink("Grow", 2);
    addLink("Grow", 3);
    const std::size_t logBefore = program.logLines().size();
    confirmAll();

    const QString out = QString::fromStdString(output.string());
    const std::vector<std::string> expected = {
        preparing,
        (listed(0) + "已经被储存到" + out + "(0/2)").toStdString(),
        (listed(1) + "已经被储存到" + out + "(1/2)").toStdString(),
        completed,
    };
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end()), expected);
    const std::vector<std::string> screen = screenLog();
    EXPECT_EQ(std::vector<std::string>(screen.end() - 2, screen.end()),
              (std::vector<std::string>{expected[2], expected[3]}));

    EXPECT_EQ(readPicture(output / "a.png").size(), QSize(25, 21));
    EXPECT_EQ(readPicture(output / "b.png").size(), QSize(35, 29));
    EXPECT_EQ(readPicture(input / "a.png").size(), QSize(20, 16));  // the sources stay as they were
    EXPECT_EQ(openDocuments(), 0);
    for (int row = 1; row <= 2; ++row)  // a run changes no link's state
        EXPECT_TRUE(window->pluginManager().Plugins()->item(row).get("Confirmed").toBool());
}

TEST_F(Runs, APluginThatReturnsTheDocumentItWasGivenIsSavedAsIs)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    chooseOutput();
    addLink("Same");
    confirmAll();
    // Pixel for pixel; what a fully transparent pixel's colour reads as is no part of the picture.
    const auto premultiplied = [](const std::filesystem::path& file) {
        return readPicture(file).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    };
    EXPECT_EQ(premultiplied(output / "a.png"), premultiplied(input / "a.png"));
    EXPECT_EQ(program.logLines().back(), completed);
    EXPECT_EQ(openDocuments(), 0);
}

TEST_F(Runs, AnEmptyListRunsToItsEndAtOnce)
{
    startWith({});
    chooseOutput();
    addLink("Grow", 1);
    const std::size_t logBefore = program.logLines().size();
    confirmAll();
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end()),
              (std::vector<std::string>{preparing, completed}));
}

TEST_F(Runs, AFileThatFailsStopsTheRunTellsTheUserAndLeavesNothingOpen)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)},
               {"b.png", texture(20, 16, 4, Qt::green)},
               {"c.png", texture(20, 16, 4, Qt::blue)}});
    chooseOutput();
    addLink("Grow", 2);
    // The second file in the list is spoilt after the listing.
    writeFile(input / listed(1).toStdString(), "no picture in here");
    confirmAll();

    EXPECT_TRUE(std::filesystem::exists(output / listed(0).toStdString()));
    EXPECT_FALSE(std::filesystem::exists(output / listed(1).toStdString()));
    EXPECT_FALSE(std::filesystem::exists(output / listed(2).toStdString()));

    const std::string report = program.logLines().back();
    EXPECT_TRUE(report.starts_with(listed(1).toStdString() + "处理失败，批量修改已中止。错误")) << report;
    const std::vector<std::string> screen = screenLog();
    EXPECT_EQ(screen.back(), report);
    EXPECT_EQ(screen[screen.size() - 2], (listed(0) + "已经被储存到" + QString::fromStdString(output.string()) + "(0/3)").toStdString());
    ASSERT_EQ(program.dialogs.messages.size(), 2u);  // the question, then the report
    EXPECT_EQ(program.dialogs.messages[1].text.toStdString(), report);
    EXPECT_EQ(program.dialogs.messages[1].icon, automation::Dialogs::Icon::Critical);
    EXPECT_EQ(openDocuments(), 0);
}

TEST_F(Runs, APluginThatFailsStopsTheRunAtTheFirstFile)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    chooseOutput();
    addLink("Grow", 2);
    addLink("Broken");
    confirmAll();
    EXPECT_FALSE(std::filesystem::exists(output / "a.png"));
    const std::string report = program.logLines().back();
    EXPECT_EQ(report, "a.png处理失败，批量修改已中止。错误5发生 [测试插件按设计失败] 在BrokenPlugin.Broken中");
    EXPECT_EQ(openDocuments(), 0);  // Grow's result, which Broken was given, is closed too
}

TEST_F(Runs, NoSecondRunStartsWhileOneIsUnderWay)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}, {"b.png", texture(20, 16, 4, Qt::red)}});
    chooseOutput();
    addLink("Grow", 1);
    // Between files the window answers: the user withdraws the confirmation and gives it again.
    bool clickedDuringRun = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (clickedDuringRun || !window->pluginManager().isRunning())
            return;
        clickedDuringRun = true;
        click(window->confirm->element(1));
        click(window->confirm->element(1));
    });
    during.start(0);
    confirmAll();
    ASSERT_TRUE(clickedDuringRun);

    EXPECT_EQ(program.dialogs.messages.size(), 1u);  // only the first confirmation asked
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), preparing), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "批量修改正在进行，请等它完成后再开始新的批量修改。"), 1);
    EXPECT_EQ(log.back(), completed);
    EXPECT_TRUE(std::filesystem::exists(output / "b.png"));
}

TEST_F(Runs, APreviewRunsOneLinkOrTheLinksUpToItOnTheSelectedFile)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    addLink("Grow", 2);
    addLink("Grow", 6);

    // The question names the link's plug-in.
    EXPECT_EQ(previewByClick(2, Answer::Yes), QString::fromStdString(previewFile().string()));
    EXPECT_EQ(program.dialogs.messages.back().text,
              QStringLiteral("请问您需要单独预览Grow插件的效果（是），还是要预览此插件及其前所有插件的效果（否）?"));
    EXPECT_EQ(program.dialogs.messages.back().buttons, automation::Dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(readPicture(previewFile()).size(), QSize(26, 22));  // link 2 alone
    EXPECT_EQ(program.logLines().back(), creatingPreview);

    EXPECT_TRUE(previewByClick(2, Answer::No));
    EXPECT_EQ(readPicture(previewFile()).size(), QSize(28, 24));  // links 1 and 2

    EXPECT_EQ(window->pluginManager().PreviewToIndex(1), window->pluginManager().PreviewIndex(1));
    EXPECT_EQ(readPicture(previewFile()).size(), QSize(22, 18));
    EXPECT_EQ(readPicture(input / "a.png").size(), QSize(20, 16));
    EXPECT_EQ(openDocuments(), 0);

    // Cancel renders nothing, shows nothing and logs nothing.
    std::filesystem::remove(previewFile());
    const std::size_t logBefore = program.logLines().size();
    EXPECT_FALSE(previewByClick(1, Answer::Cancel));
    EXPECT_FALSE(std::filesystem::exists(previewFile()));
    EXPECT_EQ(program.logLines().size(), logBefore);
}

TEST_F(Runs, AFailedPreviewIsLoggedAndShowsAnEmptyWindow)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    addLink("Grow", 2);
    addLink("Broken");
    EXPECT_EQ(previewByClick(2, Answer::No), QString());
    EXPECT_EQ(program.logLines().back(), "错误5发生 [测试插件按设计失败] 在BrokenPlugin.Broken中");
    EXPECT_EQ(openDocuments(), 0);

    // Without a preview folder the save fails.
    std::filesystem::remove_all(program.folder() / "preview");
    EXPECT_EQ(window->pluginManager().PreviewIndex(1), QString());
    EXPECT_TRUE(program.logLines().back().starts_with("错误")) << program.logLines().back();
    EXPECT_EQ(openDocuments(), 0);
}

TEST_F(Runs, TheSourcePanelAndADoubleClickShowTheSelectedFileUnedited)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    const QString source = QString::fromStdString((input / "a.png").string());
    const auto shownBy = [&](const std::function<void()>& gesture) {
        QString shown;
        whenModalWindowOpens([&](QWidget& modal) {
            shown = qobject_cast<PictureViewer*>(&modal)->pic();
            EXPECT_EQ(qobject_cast<PictureViewer*>(&modal)->picture().size(), QSize(20, 16));
        });
        gesture();
        return shown;
    };
    EXPECT_EQ(shownBy([&] { click(window->PluginPanel->element(0)); }), source);
    const QRect entry = window->List2->visualItemRect(window->List2->item(0));
    // Through the window, as the windowing system delivers a person's double click.
    const QPoint onEntry = window->List2->viewport()->mapTo(window.get(), entry.center());
    EXPECT_EQ(shownBy([&] { QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, onEntry); }),
              source);
    EXPECT_TRUE(program.dialogs.messages.empty());

    // A confirmed link's panel gives no previews.
    addLink("Grow", 2);
    window->Text2->setText(QString::fromStdString(output.string()));
    confirmAll(Answer::No);
    const std::size_t asked = program.dialogs.messages.size();
    PictureBox* panel = window->PluginPanel->element(1);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 10, 10));
    EXPECT_EQ(program.dialogs.messages.size(), asked);
}

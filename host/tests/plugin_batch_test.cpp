// Previews and the batch run on the real engine: what is rendered and shown, what is saved,
// what is logged, and what a failure leaves behind.

#include "support/plugin_host.h"

#include "viewer/picture_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>

#include <unistd.h>

using namespace texmill;
using namespace texmill::testing;
using Answer = automation::Dialogs::Answer;

namespace {

// Drags `data` over the middle of `target` and lets go there, delivered through the window as
// the windowing system delivers it. Whether the drop was taken.
bool dropOn(QWidget* target, QMimeData& data)
{
    QWindow* window = target->window()->windowHandle();
    const QPoint at = target->mapTo(target->window(), target->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

QMimeData* filesDragged(const std::vector<std::filesystem::path>& files)
{
    QList<QUrl> urls;
    for (const std::filesystem::path& file : files)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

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

    // Clicks chain row n's panel beside its control and answers the preview question; a
    // picture window that follows is looked at and closed. What it was shown, or nothing when
    // no window opened.
    std::optional<QString> previewByClick(int row, Answer answer)
    {
        program.dialogs.answers.push_back(answer);
        std::optional<QString> shown;
        const ModalWindowWatch watch([&](QWidget& modal) {
            const auto* viewer = qobject_cast<PictureViewer*>(&modal);
            shown = viewer ? viewer->pic() : QStringLiteral("a window that is not the picture window");
        });
        PictureBox* panel = window->PluginPanel->element(row);
        click(panel, QPoint(panel->width() - 10, 10));
        return shown;
    }
};

}  // namespace

// A run over the listed files through a chain of links, and what it must leave behind.
struct RunCase {
    const char* what;
    std::vector<std::pair<std::string, QImage>> textures;
    std::vector<std::pair<const char*, int>> links;  // plug-in and, for Grow, how much it grows
    // The listed file, by its place in the list, that is spoilt after the listing; -1: none.
    int spoilt;
    // The size of each listed file's output, in list order; an empty size: no output.
    std::vector<QSize> outputs;
    // The log lines after the confirmations, with {k} for the k-th listed name, {file} for any
    // listed name (files run side by side and finish in any order) and {out} for the output
    // folder; a line ending in "…" need only start with what stands before it, and one starting
    // with "?" may be missing: a file already handed out when another failed still finishes,
    // one not yet handed out never starts.
    std::vector<std::string> log;
    // Set, an output of the expected size may also be missing, for the same reason.
    bool outputsMayBeMissing = false;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

class RunsToTheirEnd : public Runs, public ::testing::WithParamInterface<RunCase> {};

const QImage small = texture(20, 16, 4, Qt::red);

INSTANTIATE_TEST_SUITE_P(
    Cases, RunsToTheirEnd,
    ::testing::Values(
        RunCase{"every file through two growing links",
                {{"a.png", small}, {"b.png", texture(20, 16, 6, Qt::blue)}},
                {{"Grow", 2}, {"Grow", 3}},
                -1,
                {QSize(25, 21), QSize(25, 21)},
                {preparing, "{file}已经被储存到{out}(0/2)", "{file}已经被储存到{out}(1/2)", completed}},
        RunCase{"an empty list", {}, {{"Grow", 1}}, -1, {}, {preparing, completed}},
        RunCase{"a file that cannot be read stops the run",
                {{"a.png", small}, {"b.png", texture(20, 16, 4, Qt::green)}},
                {{"Grow", 2}},
                0,
                {QSize(), QSize(22, 18)},
                {preparing, "?{1}已经被储存到{out}(0/2)", "{0}处理失败，批量修改已中止。错误…"},
                true},
        RunCase{"a link that fails stops the run at the first file",
                {{"a.png", small}},
                {{"Grow", 2}, {"Broken", 0}},
                -1,
                {QSize()},
                {preparing, "a.png处理失败，批量修改已中止。错误5发生 [测试插件按设计失败] 在BrokenPlugin.Broken中"}}));

TEST_P(RunsToTheirEnd, SavesWhatItRanLogsEachFileAndLeavesNothingOpen)
{
    const RunCase& c = GetParam();
    startWith(c.textures);
    chooseOutput();
    for (const auto& [name, grow] : c.links)
        addLink(name, grow);
    if (c.spoilt >= 0)
        writeFile(input / listed(c.spoilt).toStdString(), "no picture in here");
    const std::size_t logBefore = program.logLines().size();
    confirmAll();

    const std::vector<std::string> log = program.logLines();
    const std::vector<std::string> logged(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end());
    std::size_t k = 0;
    for (const std::string& line : c.log) {
        QString expected = QString::fromStdString(line);
        const bool optional = expected.startsWith('?');
        if (optional)
            expected.remove(0, 1);
        expected.replace("{out}", QString::fromStdString(output.string()));
        for (int i = 0; i < window->List2->count(); ++i)
            expected.replace("{" + QString::number(i) + "}", listed(i));
        const bool prefix = expected.endsWith(QStringLiteral("…"));
        if (prefix)
            expected.chop(1);
        const auto matches = [&](const std::string& text) {
            QStringList candidates{expected};
            if (expected.contains("{file}")) {
                candidates.clear();
                for (int i = 0; i < window->List2->count(); ++i)
                    candidates.append(QString(expected).replace("{file}", listed(i)));
            }
            return std::any_of(candidates.begin(), candidates.end(), [&](const QString& candidate) {
                return prefix ? text.starts_with(candidate.toStdString()) : text == candidate.toStdString();
            });
        };
        if (k < logged.size() && matches(logged[k]))
            ++k;
        else if (!optional)
            ADD_FAILURE() << "expected " << expected.toStdString() << ", logged "
                          << (k < logged.size() ? logged[k] : std::string("nothing"));
    }
    EXPECT_EQ(k, logged.size()) << "more lines logged than expected";
    // On screen each file's line took the place of the one before; the last line stands alone.
    EXPECT_EQ(screenLog().back(), log.back());

    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
        const std::filesystem::path result = output / listed(static_cast<int>(i)).toStdString();
        SCOPED_TRACE(result);
        if (c.outputs[i].isEmpty())
            EXPECT_FALSE(std::filesystem::exists(result));
        else if (c.outputsMayBeMissing && !std::filesystem::exists(result))
            continue;
        else
            EXPECT_EQ(readPicture(result).size(), c.outputs[i]);
    }
    for (int i = 0; i < window->List2->count(); ++i) {  // the sources stay as they were
        if (i != c.spoilt) {
            EXPECT_EQ(readPicture(input / listed(i).toStdString()).size(), QSize(20, 16)) << listed(i).toStdString();
        }
    }
    const bool stopped = !log.empty() && log.back() != completed;
    if (stopped) {
        ASSERT_EQ(program.dialogs.messages.size(), 2u);  // the question, then the report
        EXPECT_EQ(program.dialogs.messages[1].text.toStdString(), log.back());
        EXPECT_EQ(program.dialogs.messages[1].icon, automation::Dialogs::Icon::Critical);
    }
    EXPECT_EQ(openDocuments(), 0);
    for (int row = 1; row <= window->pluginManager().Plugins()->count(); ++row)  // a run changes no link's state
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

TEST_F(Runs, WhileARunGoesTheFoldersTheLibraryAndTheChainAreLocked)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}, {"b.png", texture(20, 16, 4, Qt::red)}});
    chooseOutput();
    addLink("Grow", 1);
    bool lookedDuringRun = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (lookedDuringRun || !window->pluginManager().isRunning())
            return;
        lookedDuringRun = true;
        for (QWidget* locked : std::initializer_list<QWidget*>{
                 window->Text1, window->Text2, window->Command1, window->Command2, window->Command3, window->Frame2,
                 window->confirm->element(1), window->PluginPanel->element(1)})
            EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
        EXPECT_FALSE(window->mnuChain->menuAction()->isEnabled());
        EXPECT_TRUE(window->cmdCancel->isVisible());
        EXPECT_TRUE(window->ProgressBar1->isVisible());
        // The user tries to withdraw the confirmation, or drops a picture for a preview:
        // neither does anything.
        click(window->confirm->element(1));
        const std::unique_ptr<QMimeData> picture(filesDragged({input / "a.png"}));
        EXPECT_FALSE(dropOn(window->List1, *picture));
    });
    during.start(0);
    confirmAll();
    ASSERT_TRUE(lookedDuringRun);

    EXPECT_EQ(program.dialogs.messages.size(), 1u);  // only the first confirmation asked
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), preparing), 1);
    EXPECT_EQ(log.back(), completed);
    EXPECT_TRUE(std::filesystem::exists(output / "b.png"));
    for (QWidget* unlocked : std::initializer_list<QWidget*>{window->Text1, window->Text2, window->Command1,
                                                            window->Command2, window->Command3, window->Frame2,
                                                            window->confirm->element(1)})
        EXPECT_TRUE(unlocked->isEnabled()) << unlocked->objectName().toStdString();
    EXPECT_FALSE(window->cmdCancel->isVisible());
    EXPECT_EQ(window->confirm->element(1)->text(), QStringLiteral("取消确认"));
}

// The worker processes this test program started that are still there.
std::vector<int> workersAlive()
{
    std::vector<int> alive;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t nameEnd = stat.rfind(')');
        if (stat.find("(texmill-worker)") == std::string::npos || nameEnd == std::string::npos)
            continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() && state != 'Z')
            alive.push_back(std::stoi(entry.path().filename().string()));
    }
    return alive;
}

// Enough work that a run is still going when the first file is done.
std::vector<std::pair<std::string, QImage>> manyTextures()
{
    std::vector<std::pair<std::string, QImage>> textures;
    for (int i = 0; i < 24; ++i)
        textures.emplace_back("t" + std::to_string(i) + ".png", texture(600, 600, 100, Qt::red));
    return textures;
}

// Runs `whileRunning` once, as soon as the first file of the run has been saved.
class OnFirstFileSaved {
public:
    OnFirstFileSaved(frmMain& window, std::function<void()> whileRunning)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this, &window, whileRunning] {
            if (done_ || !window.pluginManager().isRunning() || window.ProgressBar1->value() < 1)
                return;
            done_ = true;
            whileRunning();
        });
        poll_.start(0);
    }
    bool done() const { return done_; }

private:
    QTimer poll_;
    bool done_ = false;
};

// Every output is a whole picture of the size the chain gives: nothing half-written is left.
void expectWholeOutputs(const std::filesystem::path& folder, QSize size)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path());
        if (entry.path().filename().string().starts_with("."))
            continue;  // the engine's own scratch files, which it clears on its next save there
        EXPECT_EQ(readPicture(entry.path()).size(), size);
    }
}

TEST_F(Runs, CancelLetsTheFilesInProgressFinishAndLogsHowManyWereDone)
{
    startWith(manyTextures());
    chooseOutput();
    addLink("Grow", 1);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "the cancel button");
        std::filesystem::remove_all(output);
        std::filesystem::create_directories(output);
        if (byKey)
            click(window->confirm->element(1));  // withdrawn, to be confirmed again
        const OnFirstFileSaved cancel(*window, [&] {
            EXPECT_TRUE(window->lblProgress->text().contains(QStringLiteral("张/秒")));
            EXPECT_TRUE(window->lblProgress->text().contains(QStringLiteral("剩余")));
            if (byKey)
                QTest::keyClick(window.get(), Qt::Key_Escape);
            else
                click(window->cmdCancel);
        });
        confirmAll();
        ASSERT_TRUE(cancel.done());

        int saved = 0;
        for (const auto& entry : std::filesystem::directory_iterator(output))
            saved += entry.path().filename().string().starts_with(".") ? 0 : 1;
        EXPECT_GT(saved, 0);
        EXPECT_LT(saved, 24);
        EXPECT_EQ(program.logLines().back(),
                  "批量修改已取消：已完成" + std::to_string(saved) + "个文件，共24个。");
        expectWholeOutputs(output, QSize(601, 601));
        EXPECT_EQ(program.dialogs.messages.size(), byKey ? 2u : 1u);  // no report of a failure
        EXPECT_FALSE(window->cmdCancel->isVisible());
        EXPECT_TRUE(window->Text1->isEnabled());
        EXPECT_TRUE(workersAlive().empty());
    }
}

TEST_F(Runs, ClosingTheWindowDuringARunEndsTheProgramAndItsWorkers)
{
    startWith(manyTextures());
    chooseOutput();
    addLink("Grow", 1);
    std::vector<int> workersDuringRun;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const OnFirstFileSaved close(*window, [&] {
        workersDuringRun = workersAlive();
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);  // 退出
    });
    confirmAll();
    ASSERT_TRUE(close.done());

    EXPECT_FALSE(workersDuringRun.empty());
    EXPECT_TRUE(workersAlive().empty());
    EXPECT_EQ(program.exitCodes, std::vector<int>{0});
    // The closing steps: an empty line, then nothing more.
    EXPECT_EQ(program.logLines().back(), "");
    expectWholeOutputs(output, QSize(601, 601));
}

TEST_F(Runs, WithContinueOnErrorABadFileIsSkippedAndTheSummaryListsIt)
{
    startWith({{"a.png", small}, {"b.png", small}, {"c.png", small}});
    chooseOutput();
    addLink("Grow", 1);
    writeFile(input / "b.png", "no picture in here");
    EXPECT_FALSE(window->chkContinueOnError->isChecked());  // off unless the user turns it on
    click(window->chkContinueOnError);
    ASSERT_TRUE(window->chkContinueOnError->isChecked());
    program.dialogs.answers = {Answer::Yes, Answer::No};  // start; from the summary, no folder opened
    click(window->confirm->element(1));

    EXPECT_EQ(readPicture(output / "a.png").size(), QSize(21, 17));
    EXPECT_EQ(readPicture(output / "c.png").size(), QSize(21, 17));
    EXPECT_FALSE(std::filesystem::exists(output / "b.png"));
    const std::vector<std::string> log = program.logLines();
    EXPECT_EQ(log.back(), "批量修改完成：2个文件成功，1个文件失败。");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with("b.png处理失败，已跳过。错误"); }),
              1);

    ASSERT_EQ(program.dialogs.messages.size(), 2u);  // the question to start, then the summary
    const auto& summary = program.dialogs.messages.back();
    EXPECT_EQ(summary.buttons, automation::Dialogs::Buttons::YesNo);
    for (const QString& part : {QStringLiteral("完成：2个文件"), QStringLiteral("跳过：0个文件"),
                                QStringLiteral("失败：1个文件"), QStringLiteral("\nb.png：错误"),
                                QStringLiteral("用时："), QStringLiteral("打开输出文件夹？")})
        EXPECT_TRUE(summary.text.contains(part)) << part.toStdString() << " in " << summary.text.toStdString();
}

// The question before a run into a folder that already holds outputs of the same names.
struct ExistingCase {
    const char* what;
    Answer answer;
    bool runs;
    bool overwritten;
};

void PrintTo(const ExistingCase& c, std::ostream* out) { *out << c.what; }

class ExistingOutputs : public Runs, public ::testing::WithParamInterface<ExistingCase> {};

INSTANTIATE_TEST_SUITE_P(Answers, ExistingOutputs,
                         ::testing::Values(ExistingCase{"覆盖", Answer::Yes, true, true},
                                           ExistingCase{"跳过已有", Answer::No, true, false},
                                           ExistingCase{"取消", Answer::Cancel, false, false}));

TEST_P(ExistingOutputs, AreAskedAboutOnceAndTreatedAsAnswered)
{
    const ExistingCase& c = GetParam();
    startWith({{"a.png", small}, {"b.png", small}, {"c.png", small}});
    chooseOutput();
    addLink("Grow", 2);
    writeFile(output / "a.png", "kept");
    writeFile(output / "c.png", "kept");
    program.dialogs.answers = {Answer::Yes, c.answer};
    const std::size_t logBefore = program.logLines().size();
    confirmAll();

    ASSERT_EQ(program.dialogs.messages.size(), 2u);
    EXPECT_EQ(program.dialogs.messages[1].text,
              QStringLiteral("输出文件夹中已有2个同名文件。覆盖这些文件（是），跳过已有的文件（否），还是取消批量修改（取消）?"));
    EXPECT_EQ(program.dialogs.messages[1].buttons, automation::Dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(program.dialogs.messages[1].defaultAnswer, Answer::Cancel);
    for (const char* name : {"a.png", "c.png"}) {
        if (c.overwritten)
            EXPECT_EQ(readPicture(output / name).size(), QSize(22, 18));
        else
            EXPECT_EQ(readFile(output / name), "kept");
    }
    EXPECT_EQ(std::filesystem::exists(output / "b.png"), c.runs);
    const std::vector<std::string> log = program.logLines();
    if (!c.runs) {
        EXPECT_EQ(log.size(), logBefore);
        return;
    }
    EXPECT_EQ(log.back(), completed);
    EXPECT_EQ(std::count(log.begin(), log.end(), "已跳过输出文件夹中已有的2个文件。"), c.overwritten ? 0 : 1);
}

TEST_F(Runs, AnOutputFolderThatIsTheInputFolderIsOnlyWrittenAfterAYes)
{
    startWith({{"a.png", small}});
    window->Text2->setText(QString::fromStdString((input / "." ).string()));  // the same folder, spelt otherwise
    addLink("Grow", 2);
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        program.dialogs.messages.clear();
        if (answer == Answer::Yes)
            click(window->confirm->element(1));  // withdrawn, to be confirmed again
        program.dialogs.answers = {Answer::Yes, answer};
        confirmAll();
        ASSERT_EQ(program.dialogs.messages.size(), 2u);
        EXPECT_EQ(program.dialogs.messages[1].text,
                  QStringLiteral("输出文件夹就是输入文件夹：批量修改会用结果覆盖源文件，无法恢复。确定继续？"));
        EXPECT_EQ(program.dialogs.messages[1].defaultAnswer, Answer::No);
        EXPECT_EQ(readPicture(input / "a.png").size(), answer == Answer::Yes ? QSize(22, 18) : QSize(20, 16));
    }
}

TEST_F(Runs, WithoutItsWorkerProgramTheRunSaysSoAndTouchesNothing)
{
    startWith({{"a.png", small}});
    chooseOutput();
    addLink("Grow", 1);
    std::filesystem::remove(program.folder() / "texmill-worker");
    confirmAll();
    const std::string expected =
        "批量修改无法开始：无法启动工作进程“" + (program.folder() / "texmill-worker").string() + "”";
    EXPECT_EQ(program.logLines().back(), expected);
    EXPECT_EQ(program.dialogs.messages.back().text.toStdString(), expected);
    EXPECT_FALSE(std::filesystem::exists(output / "a.png"));
    EXPECT_TRUE(window->Text1->isEnabled());
}

TEST_F(Runs, ALinkRunsWithTheParametersItWasConfirmedWith)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    chooseOutput();
    addLink("Grow", 2);
    confirmAll(Answer::No);
    // The control changes after the confirmation (a control may change its own values): the
    // run keeps to what was confirmed.
    window->findChild<QSpinBox*>(QStringLiteral("PluginCtrl0"))->setValue(5);
    window->pluginManager().Execute();
    EXPECT_EQ(program.logLines().back(), completed);
    EXPECT_EQ(readPicture(output / "a.png").size(), QSize(22, 18));
}

TEST_F(Runs, APreviewRunsOneLinkOrTheLinksUpToItOnTheSelectedFile)
{
    startWith({{"a.png", texture(20, 16, 4, Qt::red)}});
    addLink("Grow", 2);
    addLink("Grow", 6);
    addLink("Grow", 1);

    // The question names the link's plug-in.
    EXPECT_EQ(previewByClick(2, Answer::Yes), QString::fromStdString(previewFile().string()));
    EXPECT_EQ(program.dialogs.messages.back().text,
              QStringLiteral("请问您需要单独预览Grow插件的效果（是），还是要预览此插件及其前所有插件的效果（否）?"));
    EXPECT_EQ(program.dialogs.messages.back().buttons, automation::Dialogs::Buttons::YesNoCancel);
    EXPECT_EQ(readPicture(previewFile()).size(), QSize(26, 22));  // link 2 alone
    EXPECT_EQ(program.logLines().back(), creatingPreview);
    EXPECT_EQ(previewByClick(2, Answer::No), QString::fromStdString(previewFile().string()));
    EXPECT_EQ(readPicture(previewFile()).size(), QSize(28, 24));  // links 1 and 2, not 3

    // Every link alone and every range from the first, each of a size no other gives.
    struct Case {
        int link;
        bool alone;
        QSize size;
    };
    const Case cases[] = {
        {1, true, {22, 18}}, {2, true, {26, 22}},  {3, true, {21, 17}},
        {1, false, {22, 18}}, {2, false, {28, 24}}, {3, false, {29, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.link) + (c.alone ? " alone" : " and the links before it"));
        std::filesystem::remove(previewFile());
        const auto index = static_cast<std::int16_t>(c.link);
        const QString shown = c.alone ? window->pluginManager().PreviewIndex(index)
                                      : window->pluginManager().PreviewToIndex(index);
        EXPECT_EQ(shown, QString::fromStdString(previewFile().string()));
        EXPECT_EQ(readPicture(previewFile()).size(), c.size);
    }
    EXPECT_EQ(readPicture(input / "a.png").size(), QSize(20, 16));
    EXPECT_EQ(openDocuments(), 0);

    // Cancel renders nothing, shows nothing and logs nothing.
    std::filesystem::remove(previewFile());
    const std::size_t logBefore = program.logLines().size();
    EXPECT_EQ(previewByClick(1, Answer::Cancel), std::nullopt);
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
        const ModalWindowWatch watch([&](QWidget& modal) {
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

TEST_F(Runs, AFolderDroppedOnAFolderFieldIsChosenAndAnythingElseIsRefused)
{
    startWith({});
    std::filesystem::create_directories(program.folder() / "dropped");
    writeTexture(program.folder() / "dropped" / "a.png", small);
    writeTexture(program.folder() / "dropped" / "b.png", small);
    writeFile(program.folder() / "dropped" / "notes.txt", "not a folder");
    const std::filesystem::path folder = program.folder() / "dropped";
    std::filesystem::create_directories(output);

    struct Case {
        const char* what;
        QLineEdit* field;
        std::vector<std::filesystem::path> files;
        bool taken;
    };
    const Case cases[] = {
        {"a file on the output field", window->Text2, {folder / "notes.txt"}, false},
        {"two folders on the output field", window->Text2, {folder, output}, false},
        {"a folder on the output field", window->Text2, {output}, true},
        {"a folder on the input field", window->Text1, {folder}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = c.field->text();
        const std::unique_ptr<QMimeData> data(filesDragged(c.files));
        EXPECT_EQ(dropOn(c.field, *data), c.taken);
        EXPECT_EQ(c.field->text().toStdString(), c.taken ? c.files.front().string() : before.toStdString());
    }
    // The input folder is listed as a chosen one is, and the next folder dialog opens there.
    EXPECT_EQ(window->List2->count(), 2);
    EXPECT_EQ(program.logLines().back(), "打开成功;发现2个文件。");
    EXPECT_EQ(window->lastChosenFolder().toStdString(), folder.string());
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(Runs, APictureDroppedOnTheWindowIsPreviewedThroughTheChain)
{
    startWith({{"a.png", small}});
    const std::filesystem::path elsewhere = program.folder() / "elsewhere.png";
    writeTexture(elsewhere, texture(30, 10, 2, Qt::blue));
    const auto shownAfterDrop = [&](const std::vector<std::filesystem::path>& files, QWidget* onto) {
        QSize shown;
        QSize before;
        const ModalWindowWatch watch([&](QWidget& modal) {
            shown = qobject_cast<PictureViewer*>(&modal)->picture().size();
            before = qobject_cast<PictureViewer*>(&modal)->before().size();
        });
        const std::unique_ptr<QMimeData> data(filesDragged(files));
        const bool taken = dropOn(onto, *data);
        EXPECT_EQ(taken, watch.seen());
        return std::pair(shown, before);
    };
    // No link yet: the picture as it is.
    EXPECT_EQ(shownAfterDrop({elsewhere}, window->List1), std::pair(QSize(30, 10), QSize(0, 0)));
    EXPECT_EQ(shownAfterDrop({elsewhere}, window->Text1), std::pair(QSize(30, 10), QSize(0, 0)));  // not a folder for it
    EXPECT_EQ(window->Text1->text().toStdString(), input.string());
    // Through both links, with the source to compare it with.
    addLink("Grow", 2);
    addLink("Grow", 3);
    EXPECT_EQ(shownAfterDrop({elsewhere}, window->List2), std::pair(QSize(35, 15), QSize(30, 10)));
    EXPECT_EQ(program.logLines().back(), creatingPreview);
    // A folder, or two pictures, on the window: nothing happens (no picture window, no size).
    EXPECT_EQ(shownAfterDrop({program.folder()}, window->List1), std::pair(QSize(), QSize()));
    EXPECT_EQ(shownAfterDrop({elsewhere, input / "a.png"}, window->List1), std::pair(QSize(), QSize()));
    EXPECT_TRUE(program.dialogs.messages.empty());
}

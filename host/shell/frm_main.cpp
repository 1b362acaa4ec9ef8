/*
 * Runs the main window's start-up, its user events and its closing. The constructor builds the
 * controls and connects their handlers. load then reads the logos, opens log.log, logs a header,
 * has the plug-ins scanned, makes the Photoshop reference, orders Tab stops and restores the last
 * session, stopping as soon as ended_ is set. Each user action runs inside handleEvent, which
 * numbers the event for the log and shows any failure in a dialog. Closing abandons a run, saves
 * the session, logs a last line and ends the process through endProgramNow.
 */
#include "shell/frm_main.h"

#include "bridge/photoshop_support.h"
#include "plugins/plugin_manager.h"
#include "shell/common.h"
#include "shell/general_date.h"
#include "shell/plugin_load_dialog.h"
#include "shell/session.h"
#include "shell/source_files.h"

#include "batch/chain_file.h"

#include "automation/widgets/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>
#include <vector>

namespace texmill {

namespace {

const QString inputFolderTitle = QStringLiteral("请选择输入目录。输入目录应该由Harvix软件的保存贴图功能生成。");
const QString outputFolderTitle = QStringLiteral("请选择输出目录。输出目录推荐使用一个空目录。");
const QString noPngFilesFound =
    QStringLiteral("打开成功;没有发现任何PNG图形文件,请确认输入路径是由Harvix软件的保存贴图功能生成。");
const QString invalidInputFolder = QStringLiteral("无效的输入文件夹路径！");
const QString saveChainTitle = QStringLiteral("保存处理链");
const QString openChainTitle = QStringLiteral("打开处理链");
const QString chainFilter = QStringLiteral("处理链 (*.json);;所有文件 (*)");

// The Tab stops inside `container`, in the order of the focus chain; a compound input (a spin
// box and its text field) counts once.
std::vector<QWidget*> tabStopsInside(QWidget* container)
{
    std::vector<QWidget*> stops;
    // The focus chain is circular, so walking it from the container's successor ends when it comes
    // back round to the container.
    for (QWidget* w = container->nextInFocusChain(); w != container; w = w->nextInFocusChain()) {
        // Widgets outside the container are skipped, as are widgets that pass their focus to a
        // proxy and widgets that Tab never reaches.
        if (!container->isAncestorOf(w) || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // A widget inside a stop already kept belongs to that stop, so a compound input and its
        // inner field make one entry.
        if (std::none_of(stops.begin(), stops.end(), [w](const QWidget* stop) { return stop->isAncestorOf(w); }))
            stops.push_back(w);
    }
    return stops;
}

QString filesFound(qsizetype count)
{
    return QStringLiteral("打开成功;发现") + QString::number(count) + QStringLiteral("个文件。");
}

}  // namespace

frmMain::frmMain(ProgramEnvironment environment, QWidget* parent)
    : QMainWindow(parent), environment_(std::move(environment))
{
    setObjectName(QStringLiteral("frmMain"));
    setAccessibleDescription(QStringLiteral("frmMain"));
    buildControls();
    connectHandlers();
}

frmMain::~frmMain() = default;

PluginManager& frmMain::pluginManager()
{
    // The manager is made on first use. closeEvent tests pluginManager_ directly, so closing never
    // makes one just to abandon a run.
    if (!pluginManager_)
        pluginManager_ = std::make_unique<PluginManager>(*this);
    return *pluginManager_;
}

bool frmMain::load()
{
    try {
        Picture1->setPicture(loadPictureFile(environment_.dataFile("logo") / "vidi.jpg"));
        Picture2->setPicture(loadPictureFile(environment_.dataFile("logo") / "harvix.jpg"));
        logFile_.open(environment_.stateFile("log.log"));
        // The log file is open from the line above, so the header can be both written and shown; a
        // failure to open it goes to reportStartupFailure.
        Common::AppendLog(*this, QString::fromUtf8(ProgramTitle) + " @ " + generalDate(QDateTime::currentDateTime()),
                          false);
        // A rule of 58 dashes under the title and date.
        Common::AppendLog(*this, QString(58, QLatin1Char('-')), false);
        if (const QString where = environment_.whereStateGoes(); !where.isEmpty())
            Common::AppendLog(*this, where, false);
    } catch (const std::exception& failure) {
        reportStartupFailure(failure);
        return false;
    }

    // The plug-in scan may end the program, for instance when the plug-ins folder cannot be read.
    // ended_ then tells load not to go on.
    if (environment_.scanPlugins)
        environment_.scanPlugins(*this);
    if (ended_)
        return false;

    PhotoshopSupport support(*this);
    photoshopApp_ = support.CreatePhotoshopRef();
    if (ended_)
        return false;
    // Tab order depends on the library entries and panels, so it is set only after the scan has
    // made them.
    updateTabOrder();  // the library's entries are there now
    // The last session is a convenience: nothing in it may keep the program from starting.
    try {
        Session::restore(*this);
    } catch (const std::exception&) {
    }
    return true;
}

void frmMain::updateTabOrder()
{
    // The fixed controls first, then library entries 1, 2, … up to the first missing one, then the
    // panel template. Each made panel follows, with its inputs and its up, confirm, delete and
    // down buttons. The log, the check box and Cancel come last.
    std::vector<QWidget*> order{Text1, Command2, Command1, Text2, Command3, List2};
    for (int n = 1; picPlugins->element(n); ++n)
        order.push_back(picPlugins->element(n));
    order.push_back(PluginPanel->element(0));
    for (int n = 1; PluginPanel->element(n); ++n) {
        QWidget* panel = PluginPanel->element(n);
        order.push_back(panel);
        // The control inside the panel comes next, its inputs in the order the plug-in gave them.
        const std::vector<QWidget*> inputs = tabStopsInside(panel);
        order.insert(order.end(), inputs.begin(), inputs.end());
        for (ControlFamily<QPushButton>* buttons : {upward, confirm, delete_, downward})
            if (QPushButton* button = buttons->element(n))
                order.push_back(button);
    }
    order.insert(order.end(), {List1, chkContinueOnError, cmdCancel});
    // Linking each control to the next makes one chain through the whole order.
    for (std::size_t k = 1; k < order.size(); ++k)
        setTabOrder(order[k - 1], order[k]);
}

void frmMain::readSavingSettings(batch::Chain& chain) const
{
    chain.edgePadding = mnuEdgePadding->isChecked();
    // Separate wins over Strip when both are checked. With neither checked the chain keeps no
    // flash frames.
    chain.flashFrames = mnuFramesSeparate->isChecked() ? batch::FlashFrames::Separate
                        : mnuFramesStrip->isChecked()  ? batch::FlashFrames::Strip
                                                       : batch::FlashFrames::None;
}

void frmMain::showSavingSettings(const batch::Chain& chain)
{
    mnuEdgePadding->setChecked(chain.edgePadding);
    switch (chain.flashFrames) {
    // None is shown by checking the first-frame entry.
    case batch::FlashFrames::None: mnuFramesFirst->setChecked(true); break;
    case batch::FlashFrames::Separate: mnuFramesSeparate->setChecked(true); break;
    case batch::FlashFrames::Strip: mnuFramesStrip->setChecked(true); break;
    }
}

void frmMain::endProgramNow(int exitCode)
{
    // The log is closed and ended_ set before the process ends. closeEvent and load test ended_,
    // so neither repeats the shut-down.
    logFile_.close();
    ended_ = true;
    environment_.endProcess(exitCode);
}

void frmMain::reportStartupFailure(const std::exception& failure)
{
    const automation::Error error = Common::AsAutomationError(failure);
    const QString text = QStringLiteral("程序无法启动。\n错误 %1：%2")
                             .arg(error.number())
                             .arg(QString::fromStdString(error.description()));
    automation::dialogs().message(this, text, QString::fromUtf8(ProgramTitle), automation::Dialogs::Buttons::Ok,
                                  automation::Dialogs::Icon::Critical);
    endProgramNow(1);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A window ended by endProgramNow skips the closing steps and only accepts the close.
    if (!ended_) {
        // A run going on ends with the window: its workers are killed, not waited for.
        if (pluginManager_)
            pluginManager_->abandonRun();
        // The run is abandoned before the session is saved, so the save never happens while
        // workers are still running.
        Session::save(*this);
        // Shut-down has no way to fail: a log line that cannot be written is not worth keeping
        // the window open for.
        try {
            // An empty line ends this run's part of log.log.
            Common::AppendLog(*this, QString(), false);
        } catch (const std::exception&) {
        }
        endProgramNow(0);
    }
    event->accept();
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Start-up logs before the window is shown; the newest line must be in view all the same.
    if (List1->currentItem())
        List1->scrollToItem(List1->currentItem());
}

void frmMain::connectHandlers()
{
    connect(Command1, &QPushButton::clicked, this, [this] { handleEvent([this] { listInputFolder(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { handleEvent([this] { chooseInputFolder(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { handleEvent([this] { chooseOutputFolder(); }); });
    connect(mnuOpenChain, &QAction::triggered, this, [this] { handleEvent([this] { openChain(); }); });
    connect(mnuSaveChain, &QAction::triggered, this, [this] { handleEvent([this] { saveChain(); }); });
    connect(mnuQuit, &QAction::triggered, this, &QWidget::close);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { pluginManager().cancelRun(); });
    auto* cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, this, [this] { pluginManager().cancelRun(); });
    connect(List2, &QListWidget::currentRowChanged, this,
            [this] { handleEvent([this] { showSelectedFileDetails(); }); });
    connectPluginPanels();
    acceptFolderDrops();
    // Last on the menu bar, as help menus are.
    addPluginLoadMenu(*this);
}

void frmMain::handleEvent(const std::function<void()>& handler)
{
    // The event takes a fresh number while the outer one is kept, and restored on the way out. For
    // example, with event 4 in hand a click gets 5, and afterwards 4 is in hand again. AppendLog
    // replaces a line only if it was logged during the same event.
    const int outerEvent = std::exchange(eventInHand_, ++eventsHandled_);
    try {
        handler();
    } catch (const std::exception& failure) {
        // Every std::exception ends here as a dialog. One that is not an automation error is shown
        // as an internal error of the program.
        const automation::Error error = Common::AsAutomationError(failure);
        automation::dialogs().message(this, Common::DescribeError(error), QString::fromUtf8(ProgramTitle),
                                      automation::Dialogs::Buttons::Ok, automation::Dialogs::Icon::Critical);
    }
    eventInHand_ = outerEvent;
}

void frmMain::chooseInputFolder()
{
    // A cancelled dialog returns "", which empties Text1, and the listing then runs on that empty
    // path.
    Text1->setText(Common::BrowseForFolder(*this, inputFolderTitle));
    listInputFolder();
}

void frmMain::chooseOutputFolder()
{
    Text2->setText(Common::BrowseForFolder(*this, outputFolderTitle));
}

void frmMain::saveChain()
{
    const QString path = automation::dialogs().chooseFile(this, saveChainTitle, chainFilter, true);
    if (path.isEmpty())
        return;
    // Only a chain-file error is caught here: it is logged and shown. Any other failure reaches
    // handleEvent's dialog.
    try {
        pluginManager().SaveChain(path);
    } catch (const batch::ChainFileError& error) {
        const QString text = QString::fromUtf8(error.what());
        Common::AppendLog(*this, text, false);
        automation::dialogs().message(this, text, QString::fromUtf8(ProgramTitle), automation::Dialogs::Buttons::Ok,
                                      automation::Dialogs::Icon::Critical);
    }
}

void frmMain::openChain()
{
    const QString path = automation::dialogs().chooseFile(this, openChainTitle, chainFilter, false);
    if (!path.isEmpty())
        pluginManager().OpenChain(path);
}

void frmMain::listInputFolder()
{
    // The list is emptied before the read, so after a failed listing it stays empty even though
    // the count and details keep their old values.
    List2->clear();
    const QString folder = Text1->text();
    SourceListing listing;
    FileDetails firstDetails;
    // Everything that can fail is read before anything is shown: a failed listing leaves the
    // count, the details and the library as they were.
    try {
        listing = listSourceFiles(folder);
        if (!listing.names.isEmpty())
            firstDetails = readFileDetails(sourcePath(folder, listing.names.first()));
    } catch (const automation::Error&) {
        Common::AppendLog(*this, invalidInputFolder, false);
        return;
    }

    // Names that are not valid UTF-8 are logged one by one and left out of the list.
    for (const QString& name : listing.unusableNames)
        Common::AppendLog(*this, QStringLiteral("文件名不是有效的UTF-8文本，已跳过：") + name, false);
    if (listing.names.isEmpty()) {
        Common::AppendLog(*this, noPngFilesFound, false);
    } else {
        Common::AppendLog(*this, filesFound(listing.names.size()), false);
        {
            // Without the blocker, selecting row 0 would run showSelectedFileDetails and read the
            // first file's details a second time.
            const QSignalBlocker quiet(List2);  // the details are already read
            List2->addItems(listing.names);
            List2->setCurrentRow(0);
        }
        Label3->setText(QString::number(listing.names.size()) + QStringLiteral("个文件"));
        showFileDetails(sourcePath(folder, listing.names.first()), firstDetails);
    }
    // The frame is enabled after any listing that could be read, even one with no PNG files.
    Frame2->setEnabled(true);
}

void frmMain::showSelectedFileDetails()
{
    // Clearing List2 reports row -1; there is no selection then and nothing to show.
    if (List2->currentRow() < 0)
        return;
    const QString path = Common::SelectedSourcePath(*this);
    try {
        showFileDetails(path, readFileDetails(path));
    } catch (const automation::Error&) {
        // The file went away, or Text1 was changed since the listing: say so rather than leave
        // another file's details on show.
        Label5->setText(QStringLiteral("文件名称: ") + path);
        Label6->setText(QStringLiteral("文件大小: "));
        Label7->setText(QStringLiteral("创建时间: "));
        Label8->setText(QStringLiteral("修改时间: "));
        Common::AppendLog(*this, QStringLiteral("无法读取文件信息：") + path, false);
    }
}

void frmMain::showFileDetails(const QString& path, const FileDetails& details)
{
    Label5->setText(QStringLiteral("文件名称: ") + path);
    // The size is a plain byte count, for example "文件大小: 2048Bytes".
    Label6->setText(QStringLiteral("文件大小: ") + QString::number(details.sizeBytes) + QStringLiteral("Bytes"));
    Label7->setText(QStringLiteral("创建时间: ") + generalDate(details.created));
    Label8->setText(QStringLiteral("修改时间: ") + generalDate(details.modified));
}

}  // namespace texmill

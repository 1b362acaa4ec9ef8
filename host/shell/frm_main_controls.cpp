// The main window's controls: their names, kinds, captions, containers and geometry in twips.

#include "shell/frm_main.h"

#include "shell/growing_form.h"
#include "shell/twips.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace texmill {

namespace {

// The client area, below the menu bar.
constexpr Twips clientArea{0, 0, 13875, 10200};

// A frame's border runs through the middle of its caption, so that the controls placed 240 twips
// below the frame's top stand inside the border, clear of the caption.
const QString frameStyle = QStringLiteral(
    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }");

// Label4's template is 180 twips (12 pixels) high: its font must fit.
constexpr int libraryCaptionPixelSize = 11;

// Gives the control the same name as its objectName and as its accessible description, and hands
// it back with its own type, so a new control can be made, named and stored in one statement with
// no cast.
template <typename Control>
Control* named(Control* control, const QString& name)
{
    control->setObjectName(name);
    control->setAccessibleDescription(name);
    return control;
}

// Names the control and then sets its geometry from a rectangle in twips, relative to its
// container, which is how every position in this file is given.
template <typename Control>
Control* placed(Control* control, const QString& name, const Twips& rect)
{
    placeControl(named(control, name), rect);
    return control;
}

// A label paints its Window colour only with autoFillBackground on; without it Label5 to Label8
// would show through to whatever lies behind them instead of matching the source panel's white.
QLabel* whiteLabel(const QString& caption, QWidget* container)
{
    auto* label = new QLabel(caption, container);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    return label;
}

}  // namespace

// The menus are built first, then the controls, container by container. Each family's template
// must exist before its ControlFamily, which takes it. GrowingForm is set up last, once every
// control it follows exists and stands at its designed place.
void frmMain::buildControls()
{
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    // Set on the window, the style sheet reaches every QGroupBox among its descendants, not just
    // Frame3.
    setStyleSheet(frameStyle);
    mnuFile = named(menuBar()->addMenu(QStringLiteral("文件(&F)")), QStringLiteral("mnuFile"));
    mnuOpenChain = mnuFile->addAction(QStringLiteral("打开链(&O)..."));
    mnuOpenChain->setObjectName(QStringLiteral("mnuOpenChain"));
    // Open and Save take the platform's standard keys; Quit is given as Ctrl+Q outright.
    mnuOpenChain->setShortcut(QKeySequence::Open);
    mnuSaveChain = mnuFile->addAction(QStringLiteral("保存链(&S)..."));
    mnuSaveChain->setObjectName(QStringLiteral("mnuSaveChain"));
    mnuSaveChain->setShortcut(QKeySequence::Save);
    mnuFile->addSeparator();
    mnuQuit = mnuFile->addAction(QStringLiteral("退出(&X)"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuChain = named(menuBar()->addMenu(QStringLiteral("链(&C)")), QStringLiteral("mnuChain"));
    mnuEdgePadding = mnuChain->addAction(QStringLiteral("边缘填充(&E)"));
    mnuEdgePadding->setObjectName(QStringLiteral("mnuEdgePadding"));
    mnuEdgePadding->setCheckable(true);
    mnuEdgePadding->setToolTip(QStringLiteral("完全透明的像素取最近的可见像素的颜色，贴图缩小或过滤时边缘不出现白边"));
    // Qt does not show tooltips in menus by default; without this the edge-padding explanation
    // would never appear.
    mnuChain->setToolTipsVisible(true);
    mnuFrames = named(mnuChain->addMenu(QStringLiteral("闪烁效果的帧(&F)")), QStringLiteral("mnuFrames"));
    // A QActionGroup is exclusive by default, so checking one of the three frame actions unchecks
    // the other two.
    auto* frameChoice = new QActionGroup(this);
    const auto frameAction = [&](const QString& caption, const QString& name) {
        QAction* action = mnuFrames->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        frameChoice->addAction(action);
        return action;
    };
    mnuFramesFirst = frameAction(QStringLiteral("只保存第一帧(&1)"), QStringLiteral("mnuFramesFirst"));
    mnuFramesSeparate = frameAction(QStringLiteral("四帧保存为四个文件 NAME_0…NAME_3(&4)"), QStringLiteral("mnuFramesSeparate"));
    mnuFramesStrip = frameAction(QStringLiteral("四帧拼成一张横条，四倍宽(&S)"), QStringLiteral("mnuFramesStrip"));
    // Without this, none of the three would be checked until the user picked one.
    mnuFramesFirst->setChecked(true);

    // The client widget is the origin for the rectangles below, matching clientArea's 0,0 under
    // the menu bar.
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // The two logos sit side by side: Picture1 ends at 120 + 3000 = 3120, leaving a 120-twip gap
    // before Picture2 at 3240.
    Picture1 = placed(new PictureBox(client), "Picture1", {120, 120, 3000, 750});
    Picture2 = placed(new PictureBox(client), "Picture2", {3240, 120, 3000, 750});

    // The label is 60 twips shorter than the field and starts 30 lower, so their middles meet:
    // 1005 + 127.5 = 975 + 157.5.
    Label1 = placed(new QLabel(QStringLiteral("输入文件夹:"), client), "Label1", {120, 1005, 1200, 255});
    Text1 = placed(new QLineEdit(client), "Text1", {1320, 975, 10200, 315});
    Command2 = placed(new QPushButton(QStringLiteral("…"), client), "Command2", {11580, 975, 495, 315});
    // At 735 twips high, Command1 spans both folder rows: 975 + 735 = 1710, the bottom of Text2
    // (1395 + 315).
    Command1 = placed(new QPushButton(QStringLiteral("打开"), client), "Command1", {12195, 975, 1560, 735});
    Label2 = placed(new QLabel(QStringLiteral("输出文件夹:"), client), "Label2", {120, 1425, 1200, 255});
    Text2 = placed(new QLineEdit(client), "Text2", {1320, 1395, 10200, 315});
    Command3 = placed(new QPushButton(QStringLiteral("…"), client), "Command3", {11580, 1395, 495, 315});

    Frame3 = placed(new QGroupBox(QStringLiteral("文件列表"), client), "Frame3", {120, 1845, 3720, 3595});
    // These rectangles are relative to Frame3; a top of 300 clears the caption, and List2 ends at
    // 3475, inside Frame3's 3595.
    Label3 = placed(new QLabel(QStringLiteral("文件数量:"), Frame3), "Label3", {120, 300, 3480, 255});
    List2 = placed(new QListWidget(Frame3), "List2", {120, 600, 3480, 2875});

    // The library: disabled until a folder has been listed.
    Frame2 = placed(new ScrollingFrame(QStringLiteral("插件库"), client), "Frame2", {120, 5560, 3720, 2660});
    Frame2->setEnabled(false);
    // The template is placed on the frame's scrolled surface, so it scrolls with the entries. It
    // is hidden and never shows as a library entry itself.
    auto* iconTemplate = new PictureBox(Frame2->surface());
    placeControl(iconTemplate, {240, 360, 775, 775});
    iconTemplate->hide();
    iconTemplate->setFocusPolicy(Qt::StrongFocus);  // an entry is picked with Space as with a click
    picPlugins = new ControlFamily<PictureBox>(QStringLiteral("picPlugins"), iconTemplate, this);
    auto* captionTemplate = new QLabel(QStringLiteral("Label4"), Frame2->surface());
    QFont captionFont = captionTemplate->font();
    // A pixel size rather than a point size keeps the caption at 11 pixels whatever the screen's
    // point-to-pixel scale.
    captionFont.setPixelSize(libraryCaptionPixelSize);
    captionTemplate->setFont(captionFont);
    placeControl(captionTemplate, {1200, 600, 540, 180});
    captionTemplate->hide();
    Label4 = new ControlFamily<QLabel>(QStringLiteral("Label4"), captionTemplate, this);

    // The chain panel: the source panel on top, one row per link below it.
    Frame1 = placed(new ScrollingFrame(QStringLiteral("效果"), client), "Frame1", {3960, 1845, 9795, 6375});
    // This panel is PluginPanel's element 0; its Label5 to Label8 are its children.
    auto* sourcePanel = new PictureBox(Frame1->surface());
    sourcePanel->setBackground(Qt::white);
    sourcePanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    placeControl(sourcePanel, {120, 240, 7815, 1215});
    sourcePanel->setFocusPolicy(Qt::StrongFocus);  // and so are the rows, its copies
    PluginPanel = new ControlFamily<PictureBox>(QStringLiteral("PluginPanel"), sourcePanel, this);
    // The four captions step down by 270 twips, and the last ends at 900 + 255 = 1155, inside the
    // panel's 1215.
    Label5 = placed(whiteLabel(QStringLiteral("文件名:"), sourcePanel), "Label5", {120, 90, 7575, 255});
    Label6 = placed(whiteLabel(QStringLiteral("文件大小:"), sourcePanel), "Label6", {120, 360, 7575, 255});
    Label7 = placed(whiteLabel(QStringLiteral("创建时间:"), sourcePanel), "Label7", {120, 630, 7575, 255});
    Label8 = placed(whiteLabel(QStringLiteral("修改时间:"), sourcePanel), "Label8", {120, 900, 7575, 255});

    // The row buttons' templates stand beside the source panel, shown but disabled: there is no
    // link 0 for them to act on.
    const auto rowButtonTemplate = [&](const QString& caption, const Twips& rect) {
        auto* button = new QPushButton(caption, Frame1->surface());
        placeControl(button, rect);
        button->setEnabled(false);
        return button;
    };
    // The four templates stack from 240 down to 1200 + 255 = 1455, the same span as the source
    // panel (240 + 1215).
    upward = new ControlFamily<QPushButton>(QStringLiteral("upward"),
                                            rowButtonTemplate(QStringLiteral("上移"), {7920, 240, 1455, 255}), this);
    confirm = new ControlFamily<QPushButton>(QStringLiteral("confirm"),
                                             rowButtonTemplate(QStringLiteral("确认"), {7920, 480, 1455, 495}), this);
    delete_ = new ControlFamily<QPushButton>(QStringLiteral("delete"),
                                             rowButtonTemplate(QStringLiteral("删除"), {7920, 960, 1455, 255}), this);
    downward = new ControlFamily<QPushButton>(QStringLiteral("downward"),
                                              rowButtonTemplate(QStringLiteral("下移"), {7920, 1200, 1455, 255}), this);

    // Frame1 and Frame2 both end at 8220, so the log starts 120 below them. The status bar ends at
    // 9825 + 375 = 10200, the client area's bottom.
    List1 = placed(new ActivityLogList(client), "List1", {120, 8340, 13635, 1380});
    StatusBar1 = placed(new QStatusBar(client), "StatusBar1", {0, 9825, 13875, 375});
    // StatusBar1 is an ordinary child placed by twips, not the window's own status bar.
    StatusBar1->setSizeGripEnabled(false);
    ProgressBar1 = named(new QProgressBar(StatusBar1), "ProgressBar1");
    // The bar reads as value over maximum, e.g. "3/12".
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    lblProgress = named(new QLabel(StatusBar1), "lblProgress");
    cmdCancel = named(new QPushButton(QStringLiteral("取消"), StatusBar1), "cmdCancel");
    chkContinueOnError = named(new QCheckBox(QStringLiteral("出错时继续"), StatusBar1), "chkContinueOnError");
    // The widgets run left to right in this order. The progress bar's stretch of 1 takes the spare
    // width, and cancel stays at the right as a permanent widget.
    StatusBar1->addWidget(chkContinueOnError);
    StatusBar1->addWidget(ProgressBar1, 1);
    StatusBar1->addWidget(lblProgress);
    StatusBar1->addPermanentWidget(cmdCancel);
    // The check box stays visible, so it can be set before a run starts.
    for (QWidget* part : {static_cast<QWidget*>(ProgressBar1), static_cast<QWidget*>(lblProgress),
                          static_cast<QWidget*>(cmdCancel)})
        part->hide();

    // The window opens at the designed size and may grow: the folder fields widen, the file
    // list and the chain area take three quarters of the added height and the log the rest;
    // the logos, the library and the chain rows keep their size.
    auto* growing = new GrowingForm(client, twipsToPixels(clientArea).size());
    // When the window grows by 400 pixels in height, Frame3, List2 and Frame1 each gain 300.
    // Frame2 and List1 move down 300 and List1 gains 100, so its bottom moves 400 in step with the
    // status bar's top.
    constexpr float upper = 0.75f;
    constexpr float lower = 1 - upper;
    for (QWidget* field : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2)})
        growing->follow(field, {.width = 1});
    for (QWidget* button : {static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2),
                            static_cast<QWidget*>(Command3)})
        growing->follow(button, {.left = 1});
    growing->follow(Frame3, {.height = upper});
    growing->follow(List2, {.height = upper});
    growing->follow(Frame2, {.top = upper});
    growing->follow(Frame1, {.width = 1, .height = upper});
    growing->follow(List1, {.top = upper, .width = 1, .height = lower});
    growing->follow(StatusBar1, {.top = 1, .width = 1});
}

}  // namespace texmill

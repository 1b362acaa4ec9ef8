#pragma once

#include "shell/activity_log_list.h"
#include "shell/control_family.h"
#include "shell/log_file.h"
#include "shell/picture_box.h"
#include "shell/program_environment.h"
#include "shell/scrolling_frame.h"

#include "batch/chain.h"

#include "automation/value.h"

#include <QMainWindow>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace texmill {

// The program's title: the window's caption, the caption of its message boxes and the start of
// the log's banner line.
inline constexpr const char* ProgramTitle = "Texmill";

struct FileDetails;
class PictureViewer;
class PluginManager;

// The main window: the program's only long-lived window. It brings the program up (load), owns
// every control through which the parts of the program talk to the user, and ends the program
// when it is closed.
//
// The controls are public under their names, since every part of the program reaches them
// directly. Every control's objectName is its name, and so is its accessible description, for
// screen readers and outside automation tools; elements of the indexed families are told apart
// by their "index" property (see ControlFamily).
class frmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMain(ProgramEnvironment environment, QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up, in this order: the two logos, the log file, the banner and the hyphen line, the
    // plug-in scan, the connection to the imaging engine. A failure of the first five steps is
    // shown (number and description) and ends the program; the last two end it themselves when
    // they fail. False when the program has ended. Then the last session is brought back.
    bool load();

    // Lists the input folder (Text1), as the 打开 button does.
    void listInput() { listInputFolder(); }

    // Ends the program at once: the log file is flushed and closed, then the process ends; no
    // closing step of the window runs.
    void endProgramNow(int exitCode);
    bool hasEnded() const { return ended_; }

    const std::filesystem::path& programFolder() const { return environment_.programFolder; }
    const ProgramEnvironment& environment() const { return environment_; }
    LogFile& logFile() { return logFile_; }
    // The imaging engine's application object, set by start-up and kept until the process ends.
    const automation::Value& PhotoshopApp() const { return photoshopApp_; }
    // The program's plug-ins: the library and the chain. Made on first use, kept until the end.
    PluginManager& pluginManager();
    // The user's event whose handling is under way, numbered from 1; 0 outside any (start-up,
    // shut-down). A step that runs for long lets the window answer meanwhile: the log tells by
    // this number a line logged by such a nested event from the step's own line.
    int eventInHand() const { return eventInHand_; }
    // The folder the user chose last in a folder dialog; empty until one is chosen.
    const QString& lastChosenFolder() const { return lastChosenFolder_; }
    void setLastChosenFolder(const QString& folder) { lastChosenFolder_ = folder; }
    // The picture window's zoom as the user left it: none fits pictures larger than the window.
    std::optional<double> pictureZoom() const { return pictureZoom_; }
    void setPictureZoom(std::optional<double> zoom) { pictureZoom_ = zoom; }

    // Tab goes through the controls as they stand: the folders, the file list, the library,
    // the source panel, each chain row (its panel, its control, its buttons), the log and the
    // status bar. Called whenever entries or rows change.
    void updateTabOrder();

    // The 链 menu's settings, as a chain carries them: read into `chain`, or shown from it.
    void readSavingSettings(batch::Chain& chain) const;
    void showSavingSettings(const batch::Chain& chain);

    QMenu* mnuFile = nullptr;
    QAction* mnuOpenChain = nullptr;  // 打开链, Ctrl+O
    QAction* mnuSaveChain = nullptr;  // 保存链, Ctrl+S
    QAction* mnuQuit = nullptr;       // 退出, Ctrl+Q
    // 链: how the chain's results are saved. They travel with the chain file, so they sit in a
    // menu of the chain's own rather than among the form's fixed controls.
    QMenu* mnuChain = nullptr;
    QAction* mnuEdgePadding = nullptr;     // 边缘填充, a tick
    QMenu* mnuFrames = nullptr;            // 闪烁效果的帧, one of three:
    QAction* mnuFramesFirst = nullptr;     // a flashing glow as its first phase alone (the default)
    QAction* mnuFramesSeparate = nullptr;  // its four phases as NAME_0.png … NAME_3.png
    QAction* mnuFramesStrip = nullptr;     // its four phases side by side in NAME.png
    PictureBox* Picture1 = nullptr;
    PictureBox* Picture2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command3 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* List2 = nullptr;
    ScrollingFrame* Frame2 = nullptr;
    ControlFamily<PictureBox>* picPlugins = nullptr;
    ControlFamily<QLabel>* Label4 = nullptr;
    ScrollingFrame* Frame1 = nullptr;
    // Element 0 is the source panel, holding Label5 to Label8; element n is chain row n.
    ControlFamily<PictureBox>* PluginPanel = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    ControlFamily<QPushButton>* upward = nullptr;
    ControlFamily<QPushButton>* confirm = nullptr;
    ControlFamily<QPushButton>* delete_ = nullptr;  // "delete" is a keyword; the control is named delete
    ControlFamily<QPushButton>* downward = nullptr;
    ActivityLogList* List1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    // In the status bar: the run's progress, its figures and the button that cancels it, shown
    // while a run goes.
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblProgress = nullptr;
    QPushButton* cmdCancel = nullptr;
    // Off, the first file that fails ends a run; on, it is logged and skipped.
    QCheckBox* chkContinueOnError = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A PNG file dropped on the window is previewed through the chain (frm_main_drops.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A folder dropped on Text1 or Text2 is chosen as the input or output folder.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectHandlers();

    void chooseInputFolder();        // Command2
    void chooseOutputFolder();       // Command3
    void listInputFolder();          // Command1, and after Command2
    void showSelectedFileDetails();  // a change of List2's selection
    void saveChain();                // 保存链
    void openChain();                // 打开链
    void showFileDetails(const QString& path, const FileDetails& details);

    // The library and chain panels (frm_main_plugin_panels.cpp).
    void connectPluginPanels();
    void addLink(int entry);                          // a click on library entry n
    void offsetLibraryEntry(int entry, float twips);  // a press, and its release
    void offsetPanel(int row, float twips);
    void confirmLink(int row);
    void removeLink(int row);  // after asking
    void showSelectedSource();  // the source panel, a double click in List2
    void askForPreview(int row);
    // Shows the picture file at `path` in the picture window and waits until it is closed;
    // `before`, when given, is the source it was made from, which the window can show instead.
    void showPicture(const QString& path, const QString& before = {});
    void previewDroppedPicture(const QString& path);
    // Where the folder fields take dropped folders.
    void acceptFolderDrops();

    // An event handler must not let an error out into the event loop: one that was not handled
    // where it arose (the log file failing, say) is shown instead.
    void handleEvent(const std::function<void()>& handler);
    void reportStartupFailure(const std::exception& failure);

    ProgramEnvironment environment_;
    LogFile logFile_;
    automation::Value photoshopApp_;
    std::unique_ptr<PluginManager> pluginManager_;
    PictureViewer* pictureViewer_ = nullptr;  // made on first use; a child of this window
    bool ended_ = false;
    int eventInHand_ = 0;
    int eventsHandled_ = 0;
    QString lastChosenFolder_;
    std::optional<double> pictureZoom_;
};

}  // namespace texmill

#pragma once

#include "plugins/scan_plugins.h"

#include "batch/chain.h"

#include "automation/collection.h"
#include "automation/value.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QEventLoop;
class QWidget;

namespace batch {
class WorkerPool;
struct FileOutcome;
}

namespace texmill {

class frmMain;

// The plug-ins of a running program: the library of installed plug-ins, shown as entries in
// Frame2, and the chain of links that the user picked from it, shown as rows in Frame1, with
// their previews, their confirmation and the batch run over the listed source files.
//
// Chain position n (from 1) is at once the index of the link's row controls on the window.
class PluginManager {
public:
    explicit PluginManager(frmMain& window);
    ~PluginManager();

    // The names of the offered plug-ins, in the order of their library entries.
    const QStringList& AvailablePlugins() const { return availablePlugins_; }
    // The chain: the plug-in objects, 1-based, in the order in which they run.
    const automation::Ref<automation::Collection>& Plugins() const { return plugins_; }

    // Adds and shows the library entry of plug-in `szName` (its icon and `captionText`, the name
    // when empty). 1 when it is shown; after a failure, whose description is logged (and put in
    // `whyNot` when given), 0.
    std::int32_t NewAvailablePlugin(const QString& szName, const QString& captionText = {}, QString* whyNot = nullptr);
    // What became of every plug-in folder at start-up, in scan order.
    const std::vector<PluginLoad>& LoadRecord() const { return loadRecord_; }
    void recordLoad(PluginLoad load) { loadRecord_.push_back(std::move(load)); }
    // Appends a new link of plug-in `szName`: creates its object, places its control in a new
    // chain row and logs the addition. A failure is logged and leaves no part of the row shown.
    void CreatePlugin(const QString& szName);
    // Swaps the objects at two chain positions; the rows stay where they are.
    void Exchange(std::int16_t index1, std::int16_t index2);
    // Removes link Index with its row; the links below move up a row, each with its control,
    // its values and its confirmation.
    void Remove(std::int16_t Index);
    // Swaps link Index with its neighbour `step` (-1 above, +1 below) rows away: the objects, their
    // controls with their values and their confirmation move together. Nothing beyond the ends.
    void MoveLink(std::int16_t Index, int step);

    // Run link i alone, or links 1 to Index in order, on the selected source file and save the
    // result as preview/preview0.png beside the program. The preview's path, or "" after a
    // failure, whose description is logged.
    QString PreviewIndex(std::int16_t i);
    QString PreviewToIndex(std::int16_t Index);
    // Runs the whole chain on the picture file `source` instead of the selected one.
    QString PreviewFile(const QString& source);

    // Switches link Index between editable and confirmed; once every link is confirmed, asks
    // whether to start the batch run. Failures reach the caller.
    void confirm(std::int16_t Index);
    // The batch run: every listed source file through the whole chain, each link with the
    // parameters frozen when it was confirmed, saved under its own name into the output folder.
    // The files run in worker processes; the window answers meanwhile, but its folders, library
    // and chain rows are locked until the run ends. A file that fails ends the run; the user
    // is told which. With 出错时继续 on, a file that fails is logged and skipped, and a summary
    // of the run follows it.
    void Execute();
    bool isRunning() const { return running_; }
    // Hands out no further file; the files in progress finish, and the run logs how many
    // files were done.
    void cancelRun();
    // Ends a run at once, for a window that closes: the workers are killed, nothing more is
    // logged.
    void abandonRun();

    // Writes the chain file of the links as their controls show them now. Failures reach the
    // caller (batch::ChainFileError).
    void SaveChain(const QString& path) const;
    // Puts the links of a chain file in place of the chain, each control showing the file's
    // values. A file that cannot be read, a plug-in not installed or a control that refuses the
    // values is logged and shown, and leaves the chain as it was. True when loaded.
    bool OpenChain(const QString& path);

    // Appends the links of `chain` whose plug-in is installed, each control showing the chain's
    // values; a link that cannot be made is logged and skipped.
    void RestoreChain(const batch::Chain& chain);
    // The chain as the controls show it now; fails as a control's Pack fails.
    batch::Chain currentChain() const;

    // The chain as it runs: every link's plug-in and the parameters frozen when it was
    // confirmed (none for a link not confirmed).
    batch::Chain chain() const;

private:
    struct LinkState {
        QString plugin;
        std::vector<batch::Parameter> frozen;
        QPointer<QWidget> control;  // its parameter control, in the link's row
    };

    automation::Value link(int position) const;
    // Says `text` in the log and in a message box.
    void tell(const QString& text, bool critical) const;
    // Makes a link of `link`'s plug-in showing its values; false, with the reason logged, when
    // it cannot be made.
    bool appendLink(const batch::Link& link);
    // Hands link `position` the parameters now in its control; what the control packed.
    automation::Value handOverParameters(int position) const;
    // Runs links `first` to `last` on a copy of `source`, or of the selected source file when
    // it is empty, into the preview file.
    QString preview(int first, int last, const QString& source = {});
    // True, with the reason logged, while a run goes: a second run inside the first would
    // interleave their files.
    bool refusedWhileRunning() const;
    // Asks before a run that would overwrite the sources or outputs already there; false when
    // the run must not start. Files whose outputs are to be kept move from `names` to
    // `skippedNames`.
    bool confirmOutputs(QStringList& names, QStringList& skippedNames);
    void runBatch(const QStringList& names, const QStringList& skippedNames);
    void lockWindow(bool locked);
    void showProgress(int done, int total);
    QString workerProgram() const;
    bool allConfirmed() const;
    void setRowEditable(int Index, bool editable);
    // Places row n's panel and buttons for a control `controlHeight` twips high.
    void placeRow(int n, float controlHeight);
    // Puts every link from row `from` on in its own row: its control, geometry and confirmation.
    void arrangeRows(int from);
    // Every row editable or locked as its link's confirmation says.
    void updateRowStates();

    frmMain& window_;
    QStringList availablePlugins_;
    std::vector<PluginLoad> loadRecord_;
    automation::Ref<automation::Collection> plugins_;
    std::vector<LinkState> links_;  // link n at n - 1
    bool running_ = false;
    std::unique_ptr<batch::WorkerPool> pool_;  // while a run goes
    QEventLoop* runLoop_ = nullptr;
    QElapsedTimer runClock_;
    bool cancelled_ = false;
    bool abandoned_ = false;
    bool frame2WasEnabled_ = false;
};

}  // namespace texmill

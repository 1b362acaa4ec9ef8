// The main window's reactions to the plug-in library, the chain rows and the gestures that
// show a picture.

#include "shell/frm_main.h"

#include "plugins/plugin_manager.h"
#include "shell/common.h"
#include "viewer/picture_viewer.h"

#include "automation/widgets/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace texmill {

namespace {

// A pressed control moves one pixel down and right, as if pushed in.
constexpr float pressOffset = 15.0f;

const QString outputFolderMissing = QStringLiteral("输出路径不能为空。");

// Shifts the control down and right by the same amount; the pressed handlers pass plus pressOffset
// and the released handlers pass minus, so a press followed by a release puts it back where it
// was.
void moveBy(QWidget* control, float twips)
{
    Twips where = controlGeometry(control);
    where.top += twips;
    where.left += twips;
    placeControl(control, where);
}

// Yes asks for this plug-in alone and No for the chain up to it; askForPreview maps the answers
// the same way.
QString previewQuestion(const QString& pluginName)
{
    return QStringLiteral("请问您需要单独预览") + pluginName +
           QStringLiteral("插件的效果（是），还是要预览此插件及其前所有插件的效果（否）?");
}

QString removeQuestion(int row, const QString& pluginName)
{
    return QStringLiteral("确定删除第%1个效果（%2）吗？").arg(row).arg(pluginName);
}

}  // namespace

// Every reaction goes through handleEvent, and n is the index of the control within its family.
// Icon and caption share one set of reactions, so clicking or pressing either part acts on the
// whole library entry.
void frmMain::connectPluginPanels()
{
    const auto on = [this](ControlFamilyEvents* family, void (ControlFamilyEvents::*signal)(int),
                           std::function<void(int)> reaction) {
        connect(family, signal, this, [this, reaction](int n) { handleEvent([&] { reaction(n); }); });
    };
    for (ControlFamilyEvents* entryPart : {static_cast<ControlFamilyEvents*>(picPlugins),
                                          static_cast<ControlFamilyEvents*>(Label4)}) {
        on(entryPart, &ControlFamilyEvents::clicked, [this](int n) { addLink(n); });
        on(entryPart, &ControlFamilyEvents::pressed, [this](int n) { offsetLibraryEntry(n, pressOffset); });
        on(entryPart, &ControlFamilyEvents::released, [this](int n) { offsetLibraryEntry(n, -pressOffset); });
    }
    on(PluginPanel, &ControlFamilyEvents::pressed, [this](int n) { offsetPanel(n, pressOffset); });
    on(PluginPanel, &ControlFamilyEvents::released, [this](int n) { offsetPanel(n, -pressOffset); });
    on(PluginPanel, &ControlFamilyEvents::clicked, [this](int n) {
        // Panel 0 shows the selected source picture as it is; every other row asks which preview
        // to show.
        if (n == 0)
            showSelectedSource();
        else
            askForPreview(n);
    });
    on(confirm, &ControlFamilyEvents::clicked, [this](int n) { confirmLink(n); });
    // Upward passes -1 and downward passes +1 as the direction of the move.
    on(upward, &ControlFamilyEvents::clicked, [this](int n) { pluginManager().MoveLink(static_cast<std::int16_t>(n), -1); });
    on(downward, &ControlFamilyEvents::clicked, [this](int n) { pluginManager().MoveLink(static_cast<std::int16_t>(n), 1); });
    on(delete_, &ControlFamilyEvents::clicked, [this](int n) { removeLink(n); });
    connect(List2, &QListWidget::itemDoubleClicked, this, [this] { handleEvent([this] { showSelectedSource(); }); });
}

// An entry's icon and caption are made together; either alone is no entry to act on. The
// caption may be a display name, so the link is made from the plug-in's name at that entry.
void frmMain::addLink(int entry)
{
    // Entry n stands for offered[n - 1]; for example, entry 3 creates the plug-in named
    // offered[2]. Entry 0 or anything past the list does nothing.
    const QStringList& offered = pluginManager().AvailablePlugins();
    if (Label4->element(entry) && entry >= 1 && entry <= offered.size())
        pluginManager().CreatePlugin(offered[entry - 1]);
}

void frmMain::offsetLibraryEntry(int entry, float twips)
{
    // Icon and caption move together so the entry stays whole; a missing part is skipped.
    for (QWidget* part : {static_cast<QWidget*>(picPlugins->element(entry)), static_cast<QWidget*>(Label4->element(entry))})
        if (part)
            moveBy(part, twips);
}

void frmMain::offsetPanel(int row, float twips) { moveBy(PluginPanel->element(row), twips); }

void frmMain::confirmLink(int row)
{
    // A link is not confirmed while the output folder field is empty; the refusal is logged
    // instead.
    if (Text2->text().isEmpty()) {
        Common::AppendLog(*this, outputFolderMissing, false);
        return;
    }
    pluginManager().confirm(static_cast<std::int16_t>(row));
}

void frmMain::removeLink(int row)
{
    PluginManager& manager = pluginManager();
    // A row above the chain's count has no link to remove.
    if (row > manager.Plugins()->count())
        return;
    const QString name = QString::fromStdString(manager.Plugins()->item(row).get("Name").toString());
    const auto answer = automation::dialogs().message(this, removeQuestion(row, name), QString::fromUtf8(ProgramTitle),
                                                      automation::Dialogs::Buttons::YesNo,
                                                      automation::Dialogs::Icon::Question);
    // Only an explicit Yes removes the link; No or closing the box keeps it.
    if (answer == automation::Dialogs::Answer::Yes)
        manager.Remove(static_cast<std::int16_t>(row));
}

void frmMain::showSelectedSource()
{
    if (!List2->currentItem())
        return;  // nothing listed yet: there is no file to show
    showPicture(Common::SelectedSourcePath(*this));
}

void frmMain::askForPreview(int row)
{
    PluginManager& manager = pluginManager();
    if (row > manager.Plugins()->count())
        return;  // a row whose link was never made
    const QString name = QString::fromStdString(manager.Plugins()->item(row).get("Name").toString());
    const auto answer = automation::dialogs().message(this, previewQuestion(name), QString::fromUtf8(ProgramTitle),
                                                      automation::Dialogs::Buttons::YesNoCancel,
                                                      automation::Dialogs::Icon::None);
    QString path;
    // The selected original goes to the viewer alongside the preview; it stays empty when nothing
    // is selected.
    const QString source = List2->currentItem() ? Common::SelectedSourcePath(*this) : QString();
    // Cancel, or any other answer, returns before anything is shown.
    if (answer == automation::Dialogs::Answer::Yes)
        path = manager.PreviewIndex(static_cast<std::int16_t>(row));
    else if (answer == automation::Dialogs::Answer::No)
        path = manager.PreviewToIndex(static_cast<std::int16_t>(row));
    else
        return;
    showPicture(path, source);
}

void frmMain::showPicture(const QString& path, const QString& before)
{
    // The viewer is made once, as a child of the window, and is reused for each later picture.
    if (!pictureViewer_)
        pictureViewer_ = new PictureViewer(this);
    // The zoom is handed in before showing and read back afterwards, so each opening starts at the
    // scale the user last left.
    pictureViewer_->setZoom(pictureZoom_);
    // The dialog opens only when the picture loads; the zoom is still read back when it does not.
    if (pictureViewer_->setPic(path, before))
        pictureViewer_->exec();
    pictureZoom_ = pictureViewer_->zoom();
}

}  // namespace texmill

// The main window's answers to files dragged onto it: a folder onto a folder field, a PNG
// picture onto the rest of the window.

#include "shell/frm_main.h"

#include "plugins/plugin_manager.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace texmill {

namespace {

// The one local file or folder a drag carries; empty for several, for none, or for text.
QFileInfo draggedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    return QFileInfo(data->urls().first().toLocalFile());
}

QString draggedFolder(const QMimeData* data)
{
    const QFileInfo dragged = draggedFile(data);
    return dragged.isDir() ? dragged.absoluteFilePath() : QString();
}

QString draggedPicture(const QMimeData* data)
{
    const QFileInfo dragged = draggedFile(data);
    return dragged.isFile() && dragged.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0
               ? dragged.absoluteFilePath()
               : QString();
}

}  // namespace

void frmMain::acceptFolderDrops()
{
    setAcceptDrops(true);
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Text1 && watched != Text2)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData()->hasUrls())
            return false;  // text is the field's own to take
        // Only a folder: a file's address typed into the field would name no folder. A picture
        // goes on to the window, which previews it.
        if (draggedFolder(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return false;
        const QString folder = draggedFolder(drop->mimeData());
        if (folder.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // As if chosen in the folder dialog: the input folder is listed at once.
        handleEvent([&] {
            setLastChosenFolder(folder);
            if (watched == Text1) {
                Text1->setText(folder);
                listInputFolder();
            } else {
                Text2->setText(folder);
            }
        });
        return true;
    }
    default: return QMainWindow::eventFilter(watched, event);
    }
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void frmMain::dragMoveEvent(QDragMoveEvent* event)
{
    // While a run goes, the chain rows are locked, and so is a preview through them.
    if (!draggedPicture(event->mimeData()).isEmpty() && !(pluginManager_ && pluginManager_->isRunning()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmMain::dropEvent(QDropEvent* event)
{
    const QString picture = draggedPicture(event->mimeData());
    if (picture.isEmpty() || (pluginManager_ && pluginManager_->isRunning())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    handleEvent([&] { previewDroppedPicture(picture); });
}

void frmMain::previewDroppedPicture(const QString& path)
{
    PluginManager& manager = pluginManager();
    // With no link yet, there is nothing to run: the picture is shown as it is.
    if (manager.Plugins()->count() == 0)
        showPicture(path);
    else
        showPicture(manager.PreviewFile(path), path);
}

}  // namespace texmill

/*
 * Saves and restores the window's session in an INI file under the user's configuration location.
 * The session holds the input and output folders, the window geometry, the picture zoom and the
 * plug-in chain as JSON. restore applies the geometry and zoom first, then the input folder
 * (listing its files), then the output folder, and the chain last. A saved folder that no longer
 * exists, or a chain that cannot be parsed, is logged and skipped so that the rest of the session
 * still comes back.
 */
#include "shell/session.h"

#include "plugins/plugin_manager.h"
#include "shell/common.h"
#include "shell/frm_main.h"

#include "batch/chain_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

namespace texmill::Session {

namespace {

const QString inputKey = QStringLiteral("folders/input");
const QString outputKey = QStringLiteral("folders/output");
const QString chainKey = QStringLiteral("chain");
const QString geometryKey = QStringLiteral("window/geometry");
// "fit", or the scale the user chose.
const QString zoomKey = QStringLiteral("picture/zoom");

// Read afresh each time, so that the folder follows the environment of the moment.
QSettings settings() { return QSettings(filePath(), QSettings::IniFormat); }

// An empty value means no folder was saved, and the field is left as it is.
void restoreFolder(frmMain& window, QLineEdit* field, const QString& folder, const QString& which)
{
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        Common::AppendLog(window, QStringLiteral("上次的") + which + QStringLiteral("已不存在，已跳过：") + folder, false);
        return;
    }
    field->setText(folder);
}

}  // namespace

QString filePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("texmill/session.ini"));
}

void save(frmMain& window)
{
    QSettings kept = settings();
    kept.setValue(inputKey, window.Text1->text());
    kept.setValue(outputKey, window.Text2->text());
    kept.setValue(geometryKey, window.saveGeometry());
    // Having no zoom means fit-to-window, which is stored as the word "fit".
    if (const std::optional<double> zoom = window.pictureZoom())
        kept.setValue(zoomKey, *zoom);
    else
        kept.setValue(zoomKey, QStringLiteral("fit"));
    try {
        // chainJson can throw when a control cannot pack its values; the chain key is then removed
        // rather than left holding an old chain.
        kept.setValue(chainKey, QString::fromUtf8(batch::chainJson(window.pluginManager().currentChain())));
    } catch (const std::exception&) {
        kept.remove(chainKey);  // a control that cannot pack its values: no chain is kept
    }
    // The settings are written to disk now rather than whenever QSettings next chooses to.
    kept.sync();
}

void restore(frmMain& window)
{
    QSettings kept = settings();
    window.restoreGeometry(kept.value(geometryKey).toByteArray());
    bool isScale = false;
    // The stored "fit" does not convert to a number, so isScale stays false and the window keeps
    // its default zoom.
    const double zoom = kept.value(zoomKey).toDouble(&isScale);
    // A scale of zero or below is ignored as well.
    if (isScale && zoom > 0)
        window.setPictureZoom(zoom);
    restoreFolder(window, window.Text1, kept.value(inputKey).toString(), QStringLiteral("输入文件夹"));
    // The input is listed only once the field holds a folder that still exists.
    if (!window.Text1->text().isEmpty())
        window.listInput();
    restoreFolder(window, window.Text2, kept.value(outputKey).toString(), QStringLiteral("输出文件夹"));
    const QString chain = kept.value(chainKey).toString();
    if (chain.isEmpty())
        return;
    try {
        window.pluginManager().RestoreChain(batch::parseChain(chain.toUtf8(), filePath()));
    } catch (const batch::ChainFileError& error) {
        Common::AppendLog(window, QString::fromUtf8(error.what()), false);
    }
}

}  // namespace texmill::Session

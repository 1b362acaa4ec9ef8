#include "shell/common.h"

#include "shell/frm_main.h"
#include "shell/source_files.h"

#include "automation/widgets/dialogs.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>

#include <exception>

namespace texmill::Common {

void AppendLog(frmMain& window, const QString& text, bool replaceLast)
{
    ActivityLogList& list = *window.List1;
    if (replaceLast && list.count() == 0)
        automation::raise(automation::SubscriptOutOfRange, "Common");
    // A line the file cannot take is still shown, and the error names it: the line may be the
    // report of another failure, which must not be lost with it.
    std::exception_ptr unwritten;
    try {
        window.logFile().writeLine(text.toUtf8().toStdString());
    } catch (const automation::Error& error) {
        if (error.number() != automation::DeviceIoError)
            throw;  // a refused call shows nothing either
        unwritten = std::current_exception();
    }

    // A line that another event logged meanwhile (a click answered while a batch runs) is no
    // announcement of this step: it stays, and the step's line comes after it.
    const int event = window.eventInHand();
    if (replaceLast && list.newestLineEvent() == event) {
        list.replaceNewestLine(text);
    } else {
        if (list.count() >= MaxLogEntries)
            delete list.takeItem(0);
        list.addLine(text, event);
    }
    if (unwritten)
        std::rethrow_exception(unwritten);
}

automation::Error AsAutomationError(const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const automation::Error*>(&failure))
        return *error;
    return automation::Error(automation::InternalError, failure.what(), ProgramTitle);
}

QString DescribeError(const automation::Error& err)
{
    // The runtime raises without a source; what it raised happened in this program.
    const std::string& source = err.source().empty() ? std::string(ProgramTitle) : err.source();
    return QStringLiteral("错误") + QString::number(err.number()) + QStringLiteral("发生 [") +
           QString::fromStdString(err.description()) + QStringLiteral("] 在") + QString::fromStdString(source) +
           QStringLiteral("中");
}

QString BrowseForFolder(frmMain& window, const QString& title)
{
    // The working folder means nothing to a user: the dialog opens where the user last chose a
    // folder, at first in the user's home.
    const QString start = window.lastChosenFolder().isEmpty() ? QDir::homePath() : window.lastChosenFolder();
    const QString chosen = automation::dialogs().browseForFolder(&window, title, start);
    if (!chosen.isEmpty())
        window.setLastChosenFolder(chosen);
    return chosen;
}

QString SelectedSourcePath(const frmMain& window)
{
    const QListWidgetItem* selected = window.List2->currentItem();
    if (!selected)
        automation::raise(automation::InvalidArgument, "Common", "没有选中的源文件");
    return sourcePath(window.Text1->text(), selected->text());
}

}  // namespace texmill::Common

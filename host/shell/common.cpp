#include "shell/common.h"

#include "shell/frm_main.h"
#include "shell/source_files.h"

#include "automation/widgets/dialogs.h"

#include <QLineEdit>
#include <QListWidget>

namespace texmill::Common {

void AppendLog(frmMain& window, const QString& text, bool replaceLast)
{
    QListWidget& list = *window.List1;
    if (replaceLast && list.count() == 0)
        automation::raise(automation::SubscriptOutOfRange, "Common");
    window.logFile().writeLine(text.toUtf8().toStdString());

    if (replaceLast) {
        list.item(list.count() - 1)->setText(text);
    } else {
        if (list.count() >= MaxLogEntries)
            delete list.takeItem(0);
        list.addItem(text);
    }
    list.setCurrentRow(list.count() - 1);
    list.scrollToItem(list.currentItem());
}

automation::Error AsAutomationError(const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const automation::Error*>(&failure))
        return *error;
    return automation::Error(automation::InternalError, failure.what(), ProgramTitle);
}

QString DescribeError(const automation::Error& err)
{
    return QStringLiteral("错误") + QString::number(err.number()) + QStringLiteral("发生 [") +
           QString::fromStdString(err.description()) + QStringLiteral("] 在") + QString::fromStdString(err.source()) +
           QStringLiteral("中");
}

QString BrowseForFolder(frmMain& window, const QString& title)
{
    return automation::dialogs().browseForFolder(&window, title);
}

QString SelectedSourcePath(const frmMain& window)
{
    const QListWidgetItem* selected = window.List2->currentItem();
    if (!selected)
        automation::raise(automation::InvalidArgument, "Common", "没有选中的源文件");
    return sourcePath(window.Text1->text(), selected->text());
}

}  // namespace texmill::Common

/*
 * Shows a read-only table of plug-in load results and adds the menu item that opens it. There is
 * one row for each load, holding its name, a loaded or failed state, and the reason. The menu
 * action builds a new dialog from the plug-in manager's load record each time it is chosen and
 * runs it modally, so the table always shows the record as it stands at that moment.
 */
#include "shell/plugin_load_dialog.h"

#include "plugins/plugin_manager.h"
#include "shell/frm_main.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace texmill {

namespace {

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // The cell has no editable flag, so its text can be selected but never changed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // A long reason is read in full from its tooltip.
    item->setToolTip(text);
    return item;
}

}  // namespace

PluginLoadDialog::PluginLoadDialog(QWidget* parent, const std::vector<PluginLoad>& loads) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPlugins"));
    setWindowTitle(QStringLiteral("插件"));
    // There are three columns: name, state and reason.
    table_ = new QTableWidget(static_cast<int>(loads.size()), 3, this);
    table_->setObjectName(QStringLiteral("tblPlugins"));
    table_->setHorizontalHeaderLabels({QStringLiteral("插件"), QStringLiteral("状态"), QStringLiteral("原因")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setWordWrap(false);
    for (int row = 0; row < static_cast<int>(loads.size()); ++row) {
        const PluginLoad& load = loads[static_cast<std::size_t>(row)];
        table_->setItem(row, 0, cell(load.name));
        table_->setItem(row, 1, cell(load.loaded ? QStringLiteral("已加载") : QStringLiteral("加载失败")));
        table_->setItem(row, 2, cell(load.reason));
    }
    // The first columns are sized to their text, and the last one, the reason, then stretches to
    // fill the rest of the width.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(this);
    // The only button has the reject role, so Close and Escape both end the dialog the same way.
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(720, 320);
}

void addPluginLoadMenu(frmMain& window)
{
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* plugins = help->addAction(QStringLiteral("插件(&P)..."));
    plugins->setObjectName(QStringLiteral("mnuPlugins"));
    // The window is also the connection's context object, so the connection is removed when the
    // window is destroyed and the captured reference is never used after that.
    QObject::connect(plugins, &QAction::triggered, &window, [&window] {
        // The dialog lives on the stack and is destroyed as soon as exec returns.
        PluginLoadDialog dialog(&window, window.pluginManager().LoadRecord());
        dialog.exec();
    });
}

}  // namespace texmill

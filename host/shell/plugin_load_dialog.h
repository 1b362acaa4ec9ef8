#pragma once

#include "plugins/scan_plugins.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace texmill {

class frmMain;

// What became of each plug-in folder at start-up, on request: one row per folder with its name,
// its state (已加载 / 加载失败) and, for a failure, the reason the log gave.
class PluginLoadDialog final : public QDialog {
public:
    PluginLoadDialog(QWidget* parent, const std::vector<PluginLoad>& loads);

private:
    QTableWidget* table_ = nullptr;
};

// Adds 帮助 → 插件… to the window's menu bar; the item shows the plug-in manager's load record.
void addPluginLoadMenu(frmMain& window);

}  // namespace texmill

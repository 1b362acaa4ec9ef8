#pragma once

#include <QListWidget>

namespace texmill {

// The on-screen log (List1): one entry per logged line, the newest one current and in view.
//
// A list view lays all its entries out again before it can say where any entry stands, so
// scrolling to the newest entry and repainting the selection at once, line after line, would
// cost each line time in proportion to the log's length. The newest entry is made current at
// once; the view follows it once per turn of the event loop, however many lines came meanwhile.
class ActivityLogList : public QListWidget {
    Q_OBJECT

public:
    explicit ActivityLogList(QWidget* parent = nullptr);

    // Adds `text` as the newest entry, logged while event `event` was being handled.
    void addLine(const QString& text, int event);
    // Puts `text` in place of the newest entry's text; there must be one.
    void replaceNewestLine(const QString& text);
    // The event during which the newest entry was logged; none (-1) for an empty list or an
    // entry put there by other means.
    int newestLineEvent() const;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void makeNewestCurrent();
    void followNewest();

    bool settingCurrent_ = false;
    bool followPosted_ = false;
};

}  // namespace texmill

#include "shell/activity_log_list.h"

namespace texmill {

namespace {

constexpr int loggedDuringEventRole = Qt::UserRole;

}  // namespace

ActivityLogList::ActivityLogList(QWidget* parent) : QListWidget(parent)
{
    // One line per entry: the list need not measure every entry to lay out tens of thousands.
    setUniformItemSizes(true);
}

void ActivityLogList::addLine(const QString& text, int event)
{
    auto* entry = new QListWidgetItem(text);
    entry->setData(loggedDuringEventRole, event);
    addItem(entry);
    makeNewestCurrent();
}

void ActivityLogList::replaceNewestLine(const QString& text)
{
    item(count() - 1)->setText(text);
    makeNewestCurrent();
}

int ActivityLogList::newestLineEvent() const
{
    const QListWidgetItem* newest = count() > 0 ? item(count() - 1) : nullptr;
    const QVariant event = newest ? newest->data(loggedDuringEventRole) : QVariant();
    return event.isValid() ? event.toInt() : -1;
}

void ActivityLogList::makeNewestCurrent()
{
    settingCurrent_ = true;
    setCurrentRow(count() - 1);
    settingCurrent_ = false;
    if (!followPosted_) {
        followPosted_ = true;
        QMetaObject::invokeMethod(this, &ActivityLogList::followNewest, Qt::QueuedConnection);
    }
}

// The view's own reactions to a new current entry and selection ask for the layout; while the
// log sets them, they wait for followNewest.
void ActivityLogList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (!settingCurrent_)
        QListWidget::currentChanged(current, previous);
}

void ActivityLogList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!settingCurrent_)
        QListWidget::selectionChanged(selected, deselected);
}

void ActivityLogList::followNewest()
{
    followPosted_ = false;
    // The view's reaction to the current entry, once for all the lines logged since the last
    // turn: it scrolls to it and tells screen readers. The whole view is repainted for the
    // selection that moved.
    QListWidget::currentChanged(currentIndex(), QModelIndex());
    viewport()->update();
}

}  // namespace texmill

/*
 * Answers a view's questions about one history entry by handing the entry to the HistoryRowModel
 * functions, so wording, symbols and colours are decided there and none is stored here.
 */
#include "historymodel.h"

#include "historyrowmodel.h"

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    const HistoryEntry *entry = recordAt(index);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return HistoryRowModel::title(entry->item, entry->deviceName);
    case stateRole:
        return HistoryRowModel::stateLabel(entry->item);
    case symbolRole:
        return HistoryRowModel::icon(entry->item.state).symbol;
    case colorRole:
        return HistoryRowModel::icon(entry->item.state).color;
    case timeRole:
        // Without a creation time the answer is an invalid QVariant, not an empty string.
        if (const auto time = HistoryRowModel::timeText(entry->item))
            return *time;
        return {};
    default:
        return {};
    }
}

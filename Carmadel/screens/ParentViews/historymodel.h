#pragma once

#include "UI/recordlistmodel.h"

#include "rules/commandhistoryitem.h"

#include <QList>

#include <optional>

// One entry of the command history and the device its row names.
struct HistoryEntry
{
    CommandHistoryItem item;
    // Shown after the command; none names no device.
    std::optional<QString> deviceName;
    bool operator==(const HistoryEntry &) const = default;
};

// An entry's row is its command's.
inline QString recordId(const HistoryEntry &entry)
{
    return entry.item.id;
}

// Entries of the command history as their rows show them: the title (the
// display role), the state line, the status symbol and its colour, and the
// time. Its owner sets the entries.
class HistoryModel : public RecordListModel<HistoryEntry>
{
    Q_OBJECT

public:
    enum Role {
        stateRole = Qt::UserRole, // the state's label
        symbolRole,               // the status symbol's name
        colorRole,                // its colour
        timeRole,                 // the time text; nothing without a creation time
    };

    using RecordListModel::RecordListModel;

    void setEntries(const QList<HistoryEntry> &entries) { replace(entries); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

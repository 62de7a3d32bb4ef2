#pragma once

#include "base/date.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One entry of the family's command history.
struct CommandHistoryItem
{
    QString id;
    // The command type ("LOCK_APP", …).
    QString type;
    // The command state ("QUEUED", "DELIVERED", "APPLIED", "FAILED", …).
    QString state;
    QString targetDeviceId;
    std::optional<QString> detail;
    // Absent when the service sent no usable time.
    std::optional<Date> createdAt;

    // Reads one object of the history list; nothing without a "command_id" text.
    static std::optional<CommandHistoryItem> fromJson(const QJsonObject &json);

    bool operator==(const CommandHistoryItem &) const = default;
};

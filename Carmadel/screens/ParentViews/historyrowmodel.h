#pragma once

#include "rules/commandhistoryitem.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// What one row of the command history shows.
namespace HistoryRowModel {

struct Icon
{
    QString symbol;
    QColor color;
    bool operator==(const Icon &) const = default;
};

// By the entry's state word, compared exactly.
Icon icon(const QString &state);
// The command's label, then " • " and the device's name when one is given.
QString title(const CommandHistoryItem &item, const std::optional<QString> &deviceName);
QString stateLabel(const CommandHistoryItem &item);
// Day, abbreviated month, hour and minute in `locale` and `zone`; nothing
// without a creation time.
std::optional<QString> timeText(const CommandHistoryItem &item, const QLocale &locale, const QTimeZone &zone);
// The same in the interface language's locale and the system's zone.
std::optional<QString> timeText(const CommandHistoryItem &item);

} // namespace HistoryRowModel

#pragma once

#include "desktoplang.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What the user reads for values from the server and from timers. Every label
// but clock() is in the current interface language.
namespace VietLabels {

// A device platform ("macOS", "Windows", "Linux", "iOS", …); unknown values
// unchanged.
QString platform(const QString &value);
// A command type ("GRANT_EXTRA_TIME", …); unknown types unchanged.
QString command(const QString &type);
// A command's delivery state ("QUEUED", …); unknown states unchanged.
QString commandState(const QString &state);
// Hours and minutes, or minutes, or seconds; negative counts as 0.
QString duration(qint64 seconds);
// A countdown: "mm:ss" below an hour, else "h:mm:ss"; negative counts as 0.
QString clock(qint64 seconds);
// The time since a device's last contact; nothing means it never had one.
QString lastSeen(std::optional<qint64> seconds);
// The seven short weekday names, Monday first.
QStringList weekdayShort();
QStringList weekdayShort(DesktopLang lang);

} // namespace VietLabels

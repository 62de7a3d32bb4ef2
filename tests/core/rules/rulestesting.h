#pragma once

#include "support/scopedguards.h"

#include "base/calendar.h"
#include "base/date.h"
#include "rules/activewindow.h"
#include "rules/schedulerule.h"

#include <QDateTime>
#include <QString>

#include <ostream>

// Readable windows in failure messages.
inline void PrintTo(const ActiveWindow &window, std::ostream *out)
{
    const auto iso = [](Date date) { return date.toDateTime().toString(Qt::ISODate).toStdString(); };
    *out << "{" << window.key.toStdString() << ", " << window.name.toStdString() << ", " << iso(window.start) << " … "
         << iso(window.end) << "}";
}

// Helpers shared by the tests of the core rules.
namespace RulesTesting {

// A moment from an ISO 8601 text with its offset, e.g. "2026-12-14T08:00:00Z".
inline Date at(const char *iso)
{
    const QDateTime dateTime = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    Q_ASSERT(dateTime.isValid());
    return Date::fromDateTime(dateTime);
}

inline qint64 epoch(const char *iso)
{
    return at(iso).wholeEpochSeconds();
}

inline ScheduleRule rule(const QString &id, const QString &start, const QString &end, QList<int> days = {},
                         bool enabled = true)
{
    return {id, id + QStringLiteral(" time"), start, end, days, enabled};
}

} // namespace RulesTesting

#pragma once

#include "base/date.h"

#include <QLocale>
#include <QString>

// How long ago (or how far ahead) a moment is, in words of a language:
// "2 hours ago", "in 3 days". The largest unit that is not zero is used,
// counted in whole units: years of 365 days, months of 30 days, weeks, days,
// hours, minutes, seconds.
namespace RelativeTime {

enum class Unit { year, month, week, day, hour, minute, second };

struct Amount
{
    Unit unit = Unit::second;
    // Negative for the past.
    qint64 count = 0;
    bool operator==(const Amount &) const = default;
};

// The unit and count for `moment` seen from `now`.
Amount amount(Date moment, Date now);
// The full-unit numeric wording in `locale`.
QString format(Date moment, Date now, const QLocale &locale);

} // namespace RelativeTime

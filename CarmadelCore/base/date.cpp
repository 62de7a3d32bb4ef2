/*
 * Converts Date to and from Qt's millisecond times, and to whole epoch seconds.
 */
#include "date.h"

#include "json.h"

#include <cmath>

Date Date::fromDateTime(const QDateTime &dateTime)
{
    return fromEpoch(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

qint64 Date::wholeEpochSeconds() const
{
    return Json::saturatingInt64(std::trunc(epochSeconds()));
}

QDateTime Date::toDateTime() const
{
    // Floor rounds down before 1970 too: -0.5 ms becomes -1, where truncation would give 0.
    return QDateTime::fromMSecsSinceEpoch(Json::saturatingInt64(std::floor(epochSeconds() * 1000.0)), Qt::UTC);
}

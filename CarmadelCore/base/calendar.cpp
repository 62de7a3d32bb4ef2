/*
 * Converts between moments and the local days of m_zone. The readers go through localDateTime(),
 * and both Date overloads of startOfDay() end in the QDate one, where the zone decides when a day
 * begins.
 */
#include "calendar.h"

// QTimeZone has no move constructor: the copy shares its data.
Calendar::Calendar(QTimeZone zone)
    : m_zone(zone)
{
}

QDateTime Calendar::localDateTime(Date date) const
{
    return date.toDateTime().toTimeZone(m_zone);
}

QDate Calendar::localDate(Date date) const
{
    return localDateTime(date).date();
}

QTime Calendar::localTime(Date date) const
{
    return localDateTime(date).time();
}

int Calendar::weekday(Date date) const
{
    return localDate(date).dayOfWeek();
}

Date Calendar::startOfDay(Date date) const
{
    return startOfDay(localDate(date));
}

Date Calendar::startOfDay(QDate day) const
{
    return Date::fromDateTime(day.startOfDay(m_zone));
}

Date Calendar::startOfDay(Date date, int daysAfter) const
{
    // Days are added to the local date, not as 86400 seconds, so a day of 23 or 25 hours still
    // counts as one.
    return startOfDay(localDate(date).addDays(daysAfter));
}

Date Calendar::date(QDate day, QTime time) const
{
    return Date::fromDateTime(QDateTime(day, time, m_zone));
}

#pragma once

#include "date.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

// A Gregorian calendar in one time zone. Moments are Dates; days are local
// dates of the zone. "i days after" a moment is the start of the local day
// i days later, so a midnight that falls in a DST gap is handled by the zone.
// The product's calendar comes with its Clock.
class Calendar
{
public:
    explicit Calendar(QTimeZone zone);

    const QTimeZone &timeZone() const { return m_zone; }

    QDateTime localDateTime(Date date) const;
    QDate localDate(Date date) const;
    QTime localTime(Date date) const;
    // 1 = Monday … 7 = Sunday.
    int weekday(Date date) const;

    Date startOfDay(Date date) const;
    Date startOfDay(QDate day) const;
    // Start of the local day that is `days` days after the day of `date`.
    Date startOfDay(Date date, int daysAfter) const;
    // The moment of a local date and time (the next valid one inside a DST gap).
    Date date(QDate day, QTime time) const;

    bool operator==(const Calendar &other) const { return m_zone == other.m_zone; }

private:
    QTimeZone m_zone;
};

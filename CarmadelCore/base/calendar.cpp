#include "calendar.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace {
// The injectable default calendar; empty means the machine's zone.
struct CurrentCalendar
{
    QMutex mutex;
    std::optional<Calendar> calendar;
};

CurrentCalendar &currentCalendar()
{
    static CurrentCalendar instance;
    return instance;
}
}

Calendar::Calendar(QTimeZone zone) : m_zone(std::move(zone)) {}

Calendar Calendar::current()
{
    auto &current = currentCalendar();
    QMutexLocker locker(&current.mutex);
    if (current.calendar)
        return *current.calendar;
    return Calendar(QTimeZone::systemTimeZone());
}

void Calendar::setCurrent(const Calendar &calendar)
{
    auto &current = currentCalendar();
    QMutexLocker locker(&current.mutex);
    current.calendar = calendar;
}

void Calendar::resetCurrent()
{
    auto &current = currentCalendar();
    QMutexLocker locker(&current.mutex);
    current.calendar.reset();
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
    return startOfDay(localDate(date).addDays(daysAfter));
}

Date Calendar::date(QDate day, QTime time) const
{
    return Date::fromDateTime(QDateTime(day, time, m_zone));
}

#include "base/calendar.h"

#include <gtest/gtest.h>

namespace {
Date at(const char *iso)
{
    return Date::fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

QString local(const Calendar &calendar, Date date)
{
    return calendar.localDateTime(date).toString(Qt::ISODate);
}
}

TEST(Calendar, DaysAfterFollowLocalMidnightsAcrossDstChanges)
{
    const Calendar berlin(QTimeZone("Europe/Berlin"));
    // 2026-03-29: clocks go from 02:00 to 03:00; the day has 23 hours.
    const Date springDay = at("2026-03-29T12:00:00+02:00");
    EXPECT_EQ(berlin.startOfDay(springDay, 1) - berlin.startOfDay(springDay), 23 * 3600);
    EXPECT_EQ(local(berlin, berlin.startOfDay(springDay, 1)), QStringLiteral("2026-03-30T00:00:00+02:00"));
    // 2026-10-25: clocks go from 03:00 back to 02:00; the day has 25 hours.
    const Date autumnDay = at("2026-10-25T12:00:00+01:00");
    EXPECT_EQ(berlin.startOfDay(autumnDay, 1) - berlin.startOfDay(autumnDay), 25 * 3600);
}

TEST(Calendar, StartOfDayInsideAMidnightGap)
{
    // Santiago moves from 00:00 to 01:00 on 2026-09-06: the day starts at 01:00.
    const Calendar santiago(QTimeZone("America/Santiago"));
    const Date day = santiago.startOfDay(QDate(2026, 9, 6));
    EXPECT_EQ(santiago.localTime(day), QTime(1, 0));
    EXPECT_EQ(santiago.localDate(day), QDate(2026, 9, 6));
}

TEST(Calendar, WeekdayIsMondayOneToSundaySeven)
{
    const Calendar utc(QTimeZone::utc());
    EXPECT_EQ(utc.weekday(at("2026-12-14T10:00:00Z")), 1);
    EXPECT_EQ(utc.weekday(at("2026-12-20T23:59:59Z")), 7);
    // The same moment is Monday already in Tokyo.
    EXPECT_EQ(Calendar(QTimeZone("Asia/Tokyo")).weekday(at("2026-12-20T23:00:00Z")), 1);
}

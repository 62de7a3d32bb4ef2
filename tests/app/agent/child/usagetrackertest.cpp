/*
 * Checks the tracker that counts a day's active seconds and keeps them in the settings with their
 * local date. The tests store a record, make a tracker at a set wall clock and read what it took
 * over. A flush then books the time since activeSince, moves on to a new day if needed and writes
 * the record back.
 */
#include "Child/usagetracker.h"

#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"
#include "base/calendar.h"
#include "base/settingskeys.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

class UsageTrackerTest : public ::testing::Test
{
protected:
    // The tracker's clock and the moments built by at() must share one zone, or their midnights
    // would differ.
    UsageTrackerTest() { time.setTimeZone(zone.timeZone()); }

    // A tracker made when the clock reads `moment`.
    UsageTracker trackerAt(Date moment)
    {
        time.setWallClock(moment);
        return UsageTracker(settings, time);
    }

    Date at(int day, int hour, int minute) const { return zone.date(QDate(2026, 3, day), QTime(hour, minute)); }
    void storeUsage(const QString &date, qint64 seconds)
    {
        settings.setDictionary(SettingsKeys::usageToday, {{"date", date}, {"seconds", seconds}});
    }
    QVariantMap stored() const { return settings.dictionary(SettingsKeys::usageToday).value_or(QVariantMap()); }

    Calendar zone{QTimeZone("Asia/Ho_Chi_Minh")};
    Platform::VirtualTime time;
    Platform::FakeSettings settings;
};

} // namespace

TEST_F(UsageTrackerTest, TodayIsTheLocalDay)
{
    const UsageTracker tracker = trackerAt(at(10, 0, 0));
    EXPECT_EQ(tracker.today(at(10, 0, 30)), QStringLiteral("2026-03-10"));
    EXPECT_EQ(tracker.today(at(10, 23, 59)), QStringLiteral("2026-03-10"));
    EXPECT_EQ(tracker.today(at(11, 0, 0)), QStringLiteral("2026-03-11"));
}

TEST_F(UsageTrackerTest, CreationKeepsOnlyTodaysValueAndWritesNothing)
{
    storeUsage(QStringLiteral("2026-03-09"), 500);
    const UsageTracker yesterday = trackerAt(at(10, 9, 0));
    EXPECT_EQ(yesterday.date(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(yesterday.seconds(), 0);
    // The old record is still there: creation counts from 0 but leaves the rewriting to a flush.
    EXPECT_EQ(stored().value("seconds").toLongLong(), 500);

    storeUsage(QStringLiteral("2026-03-10"), 500);
    EXPECT_EQ(trackerAt(at(10, 9, 0)).seconds(), 500);

    // The seconds are text here. QVariant would convert them to 500, yet the tracker takes only a
    // real number.
    settings.setDictionary(SettingsKeys::usageToday, {{"date", "2026-03-10"}, {"seconds", "500"}});
    EXPECT_EQ(trackerAt(at(10, 9, 0)).seconds(), 0);
}

TEST_F(UsageTrackerTest, FlushBooksTheStretchRollsTheDayAndClamps)
{
    struct Case
    {
        const char *name;
        qint64 storedSeconds;
        std::optional<Date> activeSince;
        Date now;
        QString date;
        qint64 seconds;
    };
    // From 9:00 to 9:10 is 600 seconds, so 100 becomes 700. Across midnight only the 20 minutes of
    // the new day count, 1200 seconds, and the old 100 are dropped. From 1:00 to 9:20 is 30,000
    // seconds, which with 70,000 would exceed a day and is cut to 86,400.
    const Case cases[] = {
        {"stretch of the same day", 100, at(10, 9, 0), at(10, 9, 10), "2026-03-10", 700},
        {"stretch across midnight keeps only the new day", 100, at(10, 23, 50), at(11, 0, 20), "2026-03-11", 1200},
        {"a full day at most", 70'000, at(10, 1, 0), at(10, 9, 20), "2026-03-10", 86'400},
        {"no stretch on the same day", 100, std::nullopt, at(10, 12, 0), "2026-03-10", 100},
        {"no stretch on a new day", 100, std::nullopt, at(11, 12, 0), "2026-03-11", 0},
        {"a clock set back books nothing", 100, at(10, 9, 30), at(10, 9, 0), "2026-03-10", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeUsage(QStringLiteral("2026-03-10"), c.storedSeconds);
        // Made on the 10th, the tracker takes up the stored seconds; where the day changes, it
        // does so at the flush.
        UsageTracker tracker = trackerAt(at(10, 8, 0));
        tracker.activeSince = c.activeSince;

        tracker.flush(c.now);

        EXPECT_EQ(tracker.date(), c.date);
        EXPECT_EQ(tracker.seconds(), c.seconds);
        EXPECT_EQ(stored(), (QVariantMap{{"date", c.date}, {"seconds", c.seconds}}));
        // An open stretch restarts at the flush, so the next one cannot book the same seconds
        // twice. This holds after a clock set back too.
        EXPECT_EQ(tracker.activeSince, c.activeSince ? std::optional(c.now) : std::nullopt);
    }
}

/*
 * Pins down the behaviour of a clock that stands still until a test advances it. Advancing runs
 * the timers that fall due on the way, each at its own moment, and resumes coroutines asleep on
 * the clock. A timer lives as long as the handle returned for it, so the tests keep the handles in
 * variables and cancel by resetting them.
 */
#include "Platform/fake/virtualtime.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <vector>

using Platform::VirtualTime;

TEST(VirtualTime, OneShotAndRepeatingTimersFireInOrderAtTheirMoments)
{
    VirtualTime time;
    std::vector<std::pair<QString, double>> fired;
    auto record = [&](QString name) { return [&, name] { fired.emplace_back(name, time.elapsed()); }; };
    auto late = time.singleShot(10, 0, record("late"));
    auto tolerant = time.singleShot(5, 4, record("tolerant")); // tolerance never reorders
    auto early = time.singleShot(5, 0, record("early"));
    auto tick = time.repeating(4, 0.5, record("tick"));

    time.advance(12);
    // Ticks fall at 4, 8 and 12, the end of the advance included. The two timers due at 5 fire in
    // the order they were armed.
    const std::vector<std::pair<QString, double>> expected
        = {{"tick", 4}, {"tolerant", 5}, {"early", 5}, {"tick", 8}, {"late", 10}, {"tick", 12}};
    EXPECT_EQ(fired, expected);
    EXPECT_DOUBLE_EQ(time.elapsed(), 12);
    EXPECT_FALSE(late->isActive());
    EXPECT_TRUE(tick->isActive());
    // Counted from now, not from the start: the next tick is at 16 and the clock shows 12.
    EXPECT_EQ(time.nextDue(), 4.0);
}

TEST(VirtualTime, CancelledTimersNeverFire)
{
    VirtualTime time;
    int fired = 0;
    auto kept = time.singleShot(1, 0, [&] { ++fired; });
    auto dropped = time.singleShot(1, 0, [&] { fired += 100; });
    auto repeating = time.repeating(1, 0, [&] { fired += 10; });
    dropped.reset();
    time.advance(1);
    // The kept timer adds 1 and the repeating one 10; the dropped one would have added 100.
    EXPECT_EQ(fired, 11);
    repeating.reset();
    time.advance(5);
    EXPECT_EQ(fired, 11);
    EXPECT_EQ(time.activeTimerCount(), 0);
}

TEST(VirtualTime, ATimerMayCancelItselfOrArmAnotherFromItsCallback)
{
    VirtualTime time;
    std::unique_ptr<Timer> self;
    std::unique_ptr<Timer> next;
    std::vector<double> moments;
    self = time.repeating(2, 0, [&] {
        moments.push_back(time.elapsed());
        // Destroys the timer while its callback runs. The next line still uses the captures, so
        // the callback has to outlive its handle.
        self.reset();
        next = time.singleShot(3, 0, [&] { moments.push_back(time.elapsed()); });
    });
    time.advance(10);
    EXPECT_EQ(moments, (std::vector<double>{2, 5}));
}

TEST(VirtualTime, WallClockMovesWithoutTheMonotonicClock)
{
    VirtualTime time(Date(1000));
    time.advance(5);
    EXPECT_EQ(time.now(), Date(1005));
    time.setWallClock(Date(500));
    EXPECT_DOUBLE_EQ(time.elapsed(), 5);
    time.advance(1);
    // The wall clock goes on from where it was set, 500 + 1, while the elapsed time is unaffected
    // by the jump.
    EXPECT_EQ(time.now(), Date(501));
}

TEST(VirtualTime, SleepResumesAtTheRightMoment)
{
    VirtualTime time;
    std::vector<double> resumed;
    auto sleeper = [&]() -> QCoro::Task<> {
        co_await time.sleep(30);
        resumed.push_back(time.elapsed());
        co_await time.sleep(0.5);
        resumed.push_back(time.elapsed());
    };
    // The coroutine runs at once up to its first sleep. Its captures live in the lambda, which
    // therefore has to outlive the task.
    auto task = sleeper();
    time.advance(29.9);
    EXPECT_TRUE(resumed.empty());
    time.advance(0.1);
    EXPECT_EQ(resumed, std::vector<double>{30});
    time.advance(1);
    // The second sleep counts from 30, so it ends at 30.5 although the advance goes on to 31.
    EXPECT_EQ(resumed, (std::vector<double>{30, 30.5}));
}

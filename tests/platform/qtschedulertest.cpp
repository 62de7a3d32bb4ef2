#include "Platform/linux/qtscheduler.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Qt fires a coarse timer up to 5% of its interval early; the scheduler's
// one-shot timers never fire before they are due, tolerance or not, and a
// repeating one whose callback destroys it ends there.
TEST(QtScheduler, ATolerantTimerNeverFiresBeforeItIsDue)
{
    Platform::QtScheduler scheduler;
    const Clock::time_point armed = Clock::now();

    std::vector<milliseconds> delays;
    for (int ms = 100; ms <= 440; ms += 17)
        delays.emplace_back(ms);
    std::vector<Clock::duration> firedAfter(delays.size(), Clock::duration::zero());
    std::size_t fired = 0;
    std::vector<std::unique_ptr<Timer>> timers;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        timers.push_back(scheduler.singleShot(double(delays[i].count()) / 1000.0, 1, [&, i] {
            firedAfter[i] = Clock::now() - armed;
            ++fired;
        }));
    }

    std::vector<Clock::duration> ticks;
    std::unique_ptr<Timer> repeating = scheduler.repeating(0.07, 1, [&] {
        ticks.push_back(Clock::now() - armed);
        if (ticks.size() == 4)
            repeating.reset();
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return fired == delays.size() && !repeating; }, 5000));
    for (std::size_t i = 0; i < delays.size(); ++i)
        EXPECT_GE(firedAfter[i], delays[i]) << "timer " << i;
    EXPECT_EQ(ticks.size(), 4U);
    for (const auto &timer : timers)
        EXPECT_FALSE(timer->isActive());
}

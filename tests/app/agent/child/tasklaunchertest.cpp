/*
 * Launches coroutines that end after one second of virtual time with a service error, a standard
 * exception or no error. Each must stop counting as running, and only a failing one adds a
 * TASK_FAILED line to the log.
 */
#include "Child/tasklauncher.h"

#include "childharness.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// The sleep makes the exception arise when the clock resumes the coroutine, after launch has
// returned. The callable is taken by value so that the suspended coroutine holds its own copy.
QCoro::Task<int> failingLater(Scheduler &scheduler, std::function<void()> fail)
{
    co_await scheduler.sleep(1);
    fail();
    co_return 0;
}

} // namespace

TEST(TaskLauncher, AnExceptionIsLoggedAndTheTaskCountsAsEnded)
{
    const struct
    {
        const char *name;
        std::function<void()> fail;
        QString logged;
    } cases[] = {
        {"service error",
         [] {
             throw APIError{503, QStringLiteral("BUSY"), QStringLiteral("busy")};
         },
         QStringLiteral("APIError 503 BUSY")},
        {"other error", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
        {"no error", [] {}, QString()},
    };
    Platform::VirtualTime time;
    TaskLauncher launcher;
    for (const auto &test : cases) {
        // Earlier cases leave their lines in the log, so only the growth is compared.
        const qsizetype before = ChildHarness::logLines(QStringLiteral("TASK_FAILED")).size();
        launcher.launch(failingLater(time, test.fail));
        EXPECT_EQ(launcher.running(), 1) << test.name;
        time.advance(1);
        EXPECT_EQ(launcher.running(), 0) << test.name;
        const QStringList lines = ChildHarness::logLines(QStringLiteral("TASK_FAILED"));
        if (test.logged.isEmpty()) {
            EXPECT_EQ(lines.size(), before) << test.name;
        } else {
            ASSERT_EQ(lines.size(), before + 1) << test.name;
            EXPECT_TRUE(lines.last().contains(test.logged)) << qPrintable(lines.last());
        }
    }
}

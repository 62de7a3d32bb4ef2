/*
 * Lets a coroutine wait on a one-shot timer, which resumes it when it fires.
 */
#include "scheduler.h"

#include <coroutine>

namespace {
class SleepAwaiter
{
public:
    SleepAwaiter(Scheduler &scheduler, double seconds)
        : m_scheduler(scheduler)
        , m_seconds(seconds)
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_timer = m_scheduler.singleShot(m_seconds, 0, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}

private:
    Scheduler &m_scheduler;
    double m_seconds;
    // Held in the frame of sleep() while it waits, so destroying that frame cancels the timer
    // before it can resume a dead handle.
    std::unique_ptr<Timer> m_timer;
};
}

QCoro::Task<> Scheduler::sleep(double seconds)
{
    co_await SleepAwaiter(*this, seconds);
}

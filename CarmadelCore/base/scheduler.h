#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// A timer armed through a Scheduler. Destroying it cancels it, so the owner of
// the callback owns the timer: `m_timer.reset()` invalidates and clears.
class Timer
{
public:
    virtual ~Timer() = default;
    // Whether the timer may still fire.
    virtual bool isActive() const = 0;
};

// One-shot and repeating timers on the thread that arms them. Production uses
// QTimer; tests use VirtualTime, which fires due timers in order when told to
// advance.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Calls `callback` once, `seconds` from now (0 or less: on the next turn of
    // the event loop). `tolerance` lets the system coalesce wake-ups; it never
    // makes the timer fire early.
    [[nodiscard]] virtual std::unique_ptr<Timer> singleShot(double seconds, double tolerance,
                                                            std::function<void()> callback)
        = 0;
    // Calls `callback` every `interval` seconds until the timer is destroyed.
    [[nodiscard]] virtual std::unique_ptr<Timer> repeating(double interval, double tolerance,
                                                           std::function<void()> callback)
        = 0;

    // Resumes after `seconds`. The awaiting coroutine must outlive the wait
    // or be the only owner of what it touches afterwards.
    QCoro::Task<> sleep(double seconds);
};

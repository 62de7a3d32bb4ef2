#pragma once

#include "base/clock.h"
#include "base/scheduler.h"

#include <QList>
#include <QMutex>

#include <map>
#include <optional>

namespace Platform {

// The one virtual clock and scheduler of the tests. Time stands still until
// advance() moves it: due timers then fire in order of their due moment (and
// of arming, for equal moments), with the clock set to that moment and the
// event loop settled after each. Tolerance never changes the order.
// A timer fires on the thread that armed it: directly when that is the thread
// calling advance(), otherwise queued to that thread.
class VirtualTime final : public Clock, public Scheduler
{
public:
    explicit VirtualTime(Date start = Date::fromEpoch(1'765'800'000)); // 2025-12-15T12:00:00Z

    Date now() const override;
    double elapsed() const override;
    // UTC until a test sets another zone.
    Calendar calendar() const override;
    void setTimeZone(const QTimeZone &zone);

    std::unique_ptr<Timer> singleShot(double seconds, double tolerance, std::function<void()> callback) override;
    std::unique_ptr<Timer> repeating(double interval, double tolerance, std::function<void()> callback) override;

    // Moves time forward by `seconds`, firing every timer that falls due.
    void advance(double seconds);
    // Moves only the wall clock, as when the user sets the system clock.
    void setWallClock(Date moment);
    // Handles pending events and deferred deletions of this thread.
    static void settle();

    int activeTimerCount() const;
    // Seconds until the next timer is due, if any.
    std::optional<double> nextDue() const;
    // Seconds until each active timer is due, soonest first.
    QList<double> dueIn() const;

private:
    class VirtualTimer;
    struct Entry
    {
        double due = 0;
        double interval = 0; // 0: one-shot
        std::function<void()> callback;
        VirtualTimer *handle = nullptr;
    };

    std::unique_ptr<Timer> arm(double seconds, double interval, std::function<void()> callback);
    void cancel(quint64 id);
    bool isArmed(quint64 id) const;
    bool fireNext(double until);

    mutable QMutex m_mutex;
    double m_elapsed = 0;
    double m_wallOffset;
    QTimeZone m_zone = QTimeZone::utc();
    quint64 m_nextId = 1;
    std::map<quint64, Entry> m_entries;
};

} // namespace Platform

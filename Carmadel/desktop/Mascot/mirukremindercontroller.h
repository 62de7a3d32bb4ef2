#pragma once

#include "Ports/mirukreminders.h"
#include "base/date.h"
#include "mascot/mirukfiredstore.h"
#include "mascot/mirukremindersettings.h"
#include "rules/miruktarget.h"

#include <memory>
#include <optional>

class MirukDelivery;

class Clock;
class Scheduler;
class Timer;

namespace Platform {
class Settings;
}

// The mascot reminders before a break. Keeps the parents' reminder settings,
// remembers across restarts which reminders were given, hands a due one to
// the delivery and wakes the child agent when the next one falls due. Which
// reminder is due is the reminder engine's decision; when the break comes is
// the child state's.
class MirukReminderController final : public MirukReminders
{
public:
    MirukReminderController(Platform::Settings &settings, Clock &clock, Scheduler &scheduler, MirukDelivery &delivery);
    ~MirukReminderController() override;

    void evaluate(const ChildState &state, bool active, bool screenAvailable, std::function<void()> tick) override;
    void updateSettings(const QJsonObject &policy) override;
    void stop() override;

    // The stored settings, or the standard ones when none are stored or they
    // do not read as JSON.
    static MirukReminderSettings loadSettings(const Platform::Settings &settings);
    const MirukReminderSettings &settings() const { return m_reminderSettings; }
    // The break to count down to at `now`: the next one ahead, or, while the
    // computer is locked and at most 90 s after it began, the last one seen.
    std::optional<MirukTarget> lastLockTarget(const ChildState &state, Date now);
    bool hasPendingWake() const { return m_timer != nullptr; }

    MirukFiredStore loadFired() const;
    void saveFired(const MirukFiredStore &store);

    // The wake timer fires this long after the next milestone, and never
    // sooner than `minimumWakeDelay`.
    static constexpr double wakeSlack = 0.3;
    static constexpr double minimumWakeDelay = 1;
    static constexpr double wakeTolerance = 0.5;

private:
    void armWake(qint64 nextWakeEpoch, std::function<void()> tick);

    Platform::Settings &m_settings;
    Clock &m_clock;
    Scheduler &m_scheduler;
    MirukDelivery &m_delivery;

    std::unique_ptr<Timer> m_timer;
    MirukReminderSettings m_reminderSettings;
    std::optional<MirukTarget> m_lastTarget;
};

/*
 * While active, an evaluation picks the break to count down to, asks the engine what is due,
 * records it, hands it to the delivery and arms one timer for the next milestone. The timer only
 * runs the given tick, so the chain goes on only if that tick leads to another evaluation.
 * Settings and given reminders go to the settings store, but the last target is held in memory and
 * does not survive a restart.
 */
#include "mirukremindercontroller.h"

#include "Platform/settings.h"
#include "base/calendar.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "mascot/mirukcue.h"
#include "mascot/mirukreminderengine.h"
#include "mirukdelivery.h"
#include "rules/childstate.h"

#include <algorithm>

MirukReminderController::MirukReminderController(Platform::Settings &settings, Clock &clock, Scheduler &scheduler,
                                                 MirukDelivery &delivery)
    : m_settings(settings)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_delivery(delivery)
    , m_reminderSettings(loadSettings(settings))
{
}

MirukReminderController::~MirukReminderController() = default;

MirukReminderSettings MirukReminderController::loadSettings(const Platform::Settings &settings)
{
    return MirukReminderSettings::parseStored(settings.data(SettingsKeys::mirukSettings).value_or(QByteArray()));
}

void MirukReminderController::updateSettings(const QJsonObject &policy)
{
    const QJsonValue value = policy.value(QStringLiteral("reminderSettings"));
    // A policy without the key, or with null, leaves the stored and the current settings as they
    // are.
    if (value.isUndefined() || value.isNull())
        return;
    m_settings.setData(SettingsKeys::mirukSettings, Json::serializeFragment(value));
    m_reminderSettings = MirukReminderSettings::parse(value);
}

void MirukReminderController::stop()
{
    m_timer.reset();
    m_delivery.stop();
}

MirukFiredStore MirukReminderController::loadFired() const
{
    const std::optional<QByteArray> stored = m_settings.data(SettingsKeys::mirukFired);
    if (!stored)
        return {};
    // Data that does not decode counts as no reminders given.
    return MirukFiredStore::decode(*stored).value_or(MirukFiredStore{});
}

void MirukReminderController::saveFired(const MirukFiredStore &store)
{
    m_settings.setData(SettingsKeys::mirukFired, store.encode());
}

std::optional<MirukTarget> MirukReminderController::lastLockTarget(const ChildState &state, Date now)
{
    const Calendar calendar = m_clock.calendar();
    if (std::optional<MirukTarget> next = state.mirukTarget(now, calendar)) {
        m_lastTarget = next;
        return next;
    }
    if (!m_lastTarget || !state.isLocked(now, calendar))
        return std::nullopt;
    // With a break at second 1000 and a grace of 90, second 1090 still gets the target and 1091
    // does not.
    if (MirukReminderEngine::wholeSecond(now) - m_lastTarget->lockAtEpoch > MirukReminderEngine::graceAfterZero)
        return std::nullopt;
    return m_lastTarget;
}

void MirukReminderController::evaluate(const ChildState &state, bool active, bool screenAvailable,
                                       std::function<void()> tick)
{
    m_timer.reset();
    if (!active)
        return;

    const Date now = m_clock.now();
    const qint64 nowEpoch = MirukReminderEngine::wholeSecond(now);
    const std::optional<MirukTarget> target = lastLockTarget(state, now);
    MirukFiredStore fired = loadFired();
    // Pruning changes only this copy; it is written back when a reminder is marked below.
    fired.prune(nowEpoch);
    const MirukDecision decision = MirukReminderEngine::evaluate(nowEpoch, target, m_reminderSettings, fired.set());

    // Recorded before anything shows, so that a reminder is given once even
    // when showing it goes wrong.
    if (target && !decision.markFired.isEmpty()) {
        fired.mark(decision.markFired, target->lockAtEpoch);
        saveFired(fired);
    }
    if (target && decision.fire)
        m_delivery.deliver(MirukCue::macLocalized(*decision.fire, decision.secondsLeft), screenAvailable);

    if (decision.nextWakeEpoch)
        armWake(*decision.nextWakeEpoch, std::move(tick));
}

void MirukReminderController::armWake(qint64 nextWakeEpoch, std::function<void()> tick)
{
    // A milestone 10 s ahead waits 10.3 s, so the tick finds it reached. One 0.5 s ahead gives 0.8
    // and is raised to 1, as is one already past, which keeps wakes from following each other
    // without a pause.
    const double delay = std::max(minimumWakeDelay, double(nextWakeEpoch) - m_clock.now().epochSeconds() + wakeSlack);
    m_timer = m_scheduler.singleShot(delay, wakeTolerance, std::move(tick));
}

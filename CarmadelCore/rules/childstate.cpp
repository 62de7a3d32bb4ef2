#include "childstate.h"

#include "carmadelfeatures.h"
#include "scheduleengine.h"

#include "base/json.h"
#include "mascot/mirukreminderengine.h"

#include <cmath>

namespace {
bool isRunning(const std::optional<Date> &allowanceEnd, Date at)
{
    return allowanceEnd && *allowanceEnd > at;
}
}

bool ChildState::isLocking(const Reason &reason)
{
    return std::holds_alternative<LockReason::Schedule>(reason) || std::holds_alternative<LockReason::Manual>(reason);
}

ChildState::Reason ChildState::reason(Date at, const Calendar &calendar) const
{
    if (paused)
        return LockReason::Paused{};
    if (isRunning(tempAllowedUntil, at))
        return LockReason::TempAllowed{*tempAllowedUntil};
    if (manualLock)
        return LockReason::Manual{};
    if (CarmadelFeatures::scheduleEnabled()) {
        const auto window = ScheduleEngine(scheduleRules, calendar).active(at);
        if (window && suppressedScheduleKey != window->key)
            return LockReason::Schedule{*window};
    }
    return LockReason::Free{};
}

bool ChildState::isLocked(Date at, const Calendar &calendar) const
{
    return isLocking(reason(at, calendar));
}

std::optional<Date> ChildState::nextChange(Date after, const Calendar &calendar) const
{
    std::optional<Date> next;
    const auto consider = [&next](std::optional<Date> candidate) {
        if (candidate && (!next || *candidate < *next))
            next = candidate;
    };
    if (isRunning(tempAllowedUntil, after))
        consider(tempAllowedUntil);
    if (CarmadelFeatures::scheduleEnabled()) {
        const ScheduleEngine engine(scheduleRules, calendar);
        if (const auto window = engine.active(after))
            consider(window->end);
        if (const auto start = engine.nextStart(after))
            consider(start->start);
    }
    return next;
}

std::optional<Date> ChildState::nextLockAt(Date after, const Calendar &calendar) const
{
    const Reason now = reason(after, calendar);
    if (isLocking(now))
        return std::nullopt;
    if (isRunning(tempAllowedUntil, after)) {
        ChildState afterAllowance = *this;
        afterAllowance.tempAllowedUntil.reset();
        if (afterAllowance.isLocked(*tempAllowedUntil + 1, calendar))
            return tempAllowedUntil;
        return std::nullopt;
    }
    if (CarmadelFeatures::scheduleEnabled() && std::holds_alternative<LockReason::Free>(now)) {
        if (const auto start = ScheduleEngine(scheduleRules, calendar).nextStart(after))
            return start->start;
    }
    return std::nullopt;
}

std::optional<MirukTarget> ChildState::mirukTarget(Date after, const Calendar &calendar) const
{
    const auto lockAt = nextLockAt(after, calendar);
    if (!lockAt)
        return std::nullopt;
    const qint64 epoch = MirukReminderEngine::wholeSecond(*lockAt);
    const QString prefix = isRunning(tempAllowedUntil, after) ? QStringLiteral("temp") : QStringLiteral("sched");
    return MirukTarget{epoch, prefix + u'@' + QString::number(epoch)};
}

ChildState::HeartbeatLock ChildState::heartbeatLock(Date at, const Calendar &calendar) const
{
    const Reason current = reason(at, calendar);
    if (const auto *schedule = std::get_if<LockReason::Schedule>(&current))
        return {QStringLiteral("LOCKED"), schedule->window.end.wholeEpochSeconds()};
    if (const auto *allowance = std::get_if<LockReason::TempAllowed>(&current))
        return {QStringLiteral("TEMP_ALLOWED"), allowance->until.wholeEpochSeconds()};
    if (std::holds_alternative<LockReason::Paused>(current))
        return {QStringLiteral("PAUSED"), 0};
    if (std::holds_alternative<LockReason::Manual>(current))
        return {QStringLiteral("LOCKED"), -1};
    return {QStringLiteral("UNLOCKED"), 0};
}

QString ChildState::askLockType(Date at, const Calendar &calendar) const
{
    const Reason current = reason(at, calendar);
    if (std::holds_alternative<LockReason::Schedule>(current))
        return QStringLiteral("SCHEDULE");
    if (std::holds_alternative<LockReason::TempAllowed>(current))
        return QStringLiteral("TEMP_ALLOWED");
    if (std::holds_alternative<LockReason::Paused>(current))
        return QStringLiteral("PAUSED");
    if (std::holds_alternative<LockReason::Manual>(current))
        return parentLock == true ? QStringLiteral("PARENT_LOCK") : QStringLiteral("MANUAL");
    return QStringLiteral("NONE");
}

void ChildState::expireTemporary(Date at, const Calendar &calendar)
{
    if (tempAllowedUntil && *tempAllowedUntil <= at)
        tempAllowedUntil.reset();
    if (suppressedScheduleKey) {
        const auto window = ScheduleEngine(scheduleRules, calendar).active(at);
        if (!window || window->key != *suppressedScheduleKey)
            suppressedScheduleKey.reset();
    }
}

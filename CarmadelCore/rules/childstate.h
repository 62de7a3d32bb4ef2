#pragma once

#include "lockreason.h"
#include "miruktarget.h"
#include "processedcommand.h"
#include "restrictionmode.h"
#include "schedulerule.h"

#include "base/calendar.h"
#include "base/date.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The enforcement state of a child computer. A plain value: the child agent
// changes a copy and stores the copy back. Every question takes the moment
// (and most a calendar) as an argument.
struct ChildState
{
    // Why the computer is limited or free, in priority order of the rules in
    // reason().
    using Reason = std::variant<LockReason::TempAllowed, LockReason::Schedule, LockReason::Paused, LockReason::Manual,
                                LockReason::Free>;

    // The lock state reported in a heartbeat and with an extra-time request.
    struct HeartbeatLock
    {
        QString state;
        // Whole Unix seconds of the end; -1 locked without an end; 0 none.
        qint64 untilEpoch = 0;

        bool operator==(const HeartbeatLock &) const = default;
    };

    // All limits lifted by the parents; wins over everything else.
    bool paused = false;
    // Limits in force by a parent's command or the server's limit switch; also
    // set by every grant of extra time, so the limits return when it ends.
    bool manualLock = false;
    // The key of one schedule-window occurrence a parent's unlock lifted.
    std::optional<QString> suppressedScheduleKey;
    // End of the running extra time; it runs while strictly later than now.
    std::optional<Date> tempAllowedUntil;
    QString restrictionMode = RestrictionMode::blocklist;
    // Absent until the parents send a list; the built-in list applies then.
    std::optional<QStringList> managedApps;
    QList<ScheduleRule> scheduleRules;
    qint64 policyVersion = 0;
    // Creation time (Unix seconds) of the newest lock-group command accepted.
    qint64 lastLockCommandEpoch = 0;
    // Results of commands already handled, by command id.
    QHash<QString, ProcessedCommand> processed;
    // The last limit switch the server reported.
    std::optional<bool> lastServerLimit;
    // True when the manual lock came from a parent's lock command; only true
    // counts.
    std::optional<bool> parentLock;
    // The list of the mode not in force.
    std::optional<QStringList> otherModeApps;

    bool operator==(const ChildState &) const = default;

    // True for the reasons that limit the computer: a schedule window or a
    // manual lock.
    static bool isLocking(const Reason &reason);

    Reason reason(Date at, const Calendar &calendar) const;
    bool isLocked(Date at, const Calendar &calendar) const;
    // The next moment the reason can change by the clock alone.
    std::optional<Date> nextChange(Date after, const Calendar &calendar) const;
    // The next moment the computer becomes locked by the clock alone.
    std::optional<Date> nextLockAt(Date after, const Calendar &calendar) const;
    std::optional<MirukTarget> mirukTarget(Date after, const Calendar &calendar) const;
    HeartbeatLock heartbeatLock(Date at, const Calendar &calendar) const;
    QString askLockType(Date at, const Calendar &calendar) const;

    // Drops an allowance that has ended and a lifted window occurrence that is
    // no longer in force (whatever the schedule flag says).
    void expireTemporary(Date at, const Calendar &calendar);

    // The stored form: one object keyed by the field names.
    QJsonObject toJson() const;
    // Strict: a missing required key, a wrong type or one bad rule or
    // processed entry makes the whole state unreadable. Unknown keys are
    // ignored.
    static std::optional<ChildState> fromStored(const QJsonObject &stored);
};

#pragma once

#include "mirukremindersettings.h"

#include "base/date.h"
#include "rules/miruktarget.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What the reminder engine decided at one moment.
struct MirukDecision
{
    // The milestone (minutes) whose reminder is shown now.
    std::optional<int> fire;
    // Fired-store keys to record as done, also when nothing is shown.
    QStringList markFired;
    // The next epoch second at which a further milestone falls due.
    std::optional<qint64> nextWakeEpoch;
    // Lock moment minus now (negative after it); 0 when there was nothing to do.
    qint64 secondsLeft = 0;

    bool operator==(const MirukDecision &) const = default;
};

// Which mascot reminder is due before a break. Times are whole epoch seconds.
namespace MirukReminderEngine {

// How long after the lock moment the reminder at the moment itself may still come.
inline constexpr qint64 graceAfterZero = 90;

// The whole epoch second a moment counts as: the nearest, halves away from
// zero. The lock moment and now are counted alike, so that a grant of whole
// minutes counts whole minutes down whatever fraction of a second it began at.
qint64 wholeSecond(Date moment);

// The fired-store key of a milestone of the break with this revision: "R#5".
QString key(const QString &revision, int milestone);

// Of the milestones whose moment has been reached only the most recent is
// shown; the larger ones count as done. Once the break has begun only the
// reminder at the moment itself is shown.
MirukDecision evaluate(qint64 nowEpoch, const std::optional<MirukTarget> &target, const MirukReminderSettings &settings,
                       const QSet<QString> &fired);

} // namespace MirukReminderEngine

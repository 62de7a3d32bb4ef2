/*
 * Decides from the time left before a break which reminder to show, which keys to record and when
 * to look again. It keeps no state: the caller passes in the keys already fired and gets back
 * those to add, so repeated calls stay quiet only if the caller stores them. Sums and differences
 * of epoch seconds saturate, so extreme lock moments do not wrap around.
 */
#include "mirukreminderengine.h"

#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MirukReminderEngine {

namespace {

constexpr qint64 secondsPerMinute = 60;

qint64 saturatingDifference(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    // Subtracting a negative number can only overflow upward, any other only downward.
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace

qint64 wholeSecond(Date moment)
{
    return Json::saturatingInt64(std::round(moment.epochSeconds()));
}

QString key(const QString &revision, int milestone)
{
    return revision + u'#' + QString::number(milestone);
}

MirukDecision evaluate(qint64 nowEpoch, const std::optional<MirukTarget> &target, const MirukReminderSettings &settings,
                       const QSet<QString> &fired)
{
    const QList<int> &milestones = settings.milestones(); // largest first
    if (!target || !settings.enabled() || milestones.isEmpty())
        return {};

    MirukDecision decision;
    decision.secondsLeft = saturatingDifference(target->lockAtEpoch, nowEpoch);
    // At exactly 90 seconds past the lock moment evaluation still goes on; later, only secondsLeft
    // is filled in.
    if (decision.secondsLeft < -graceAfterZero)
        return decision;

    // The smallest milestone whose moment (lock − m minutes) has been reached.
    const auto due = std::find_if(milestones.crbegin(), milestones.crend(),
                                  [&](int minutes) { return minutes * secondsPerMinute >= decision.secondsLeft; });
    // With milestones 10, 5, 1, 0 and 240 seconds left, 5 is due: 10 and 5 are marked, 5 fires
    // unless already fired, and the next wake is 60 seconds before the lock.
    if (due != milestones.crend()) {
        for (const int minutes : milestones) {
            if (minutes >= *due)
                decision.markFired.append(key(target->revision, minutes));
        }
        // After the lock moment a countdown would tell a child whose computer
        // is already limited that minutes are left: only the break itself is shown.
        const bool breakBegun = decision.secondsLeft <= 0 && *due != 0;
        if (!breakBegun && !fired.contains(key(target->revision, *due)))
            decision.fire = *due;
    }

    for (const int minutes : milestones) {
        const qint64 moment = Json::saturatingAdd(target->lockAtEpoch, -minutes * secondsPerMinute);
        // Strictly later than now, since a milestone falling due this second was handled above.
        if (moment > nowEpoch && (!decision.nextWakeEpoch || moment < *decision.nextWakeEpoch))
            decision.nextWakeEpoch = moment;
    }
    return decision;
}

} // namespace MirukReminderEngine

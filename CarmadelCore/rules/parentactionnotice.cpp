/*
 * Chooses the child's notice by command type, in a chain of tests where the first match returns.
 * Titles take their minutes from the command, while bodies take the time left from the state, so
 * make belongs after the command was applied. tellsLimited sorts the same command types by what
 * their notice claims about the computer.
 */
#include "parentactionnotice.h"

#include "commandprocessor.h"
#include "commandtype.h"

#include "base/json.h"
#include "texts/mactext.h"

#include <algorithm>
#include <cmath>

namespace {
QString text(const char *key)
{
    return MacText::t(QString::fromLatin1(key));
}

QString text(const char *key, qint64 number)
{
    return MacText::t(QString::fromLatin1(key), {{QStringLiteral("a"), QString::number(number)}});
}

// Whole minutes of extra time left, rounded up; 0 when none runs.
qint64 minutesLeft(const ChildState &state, Date now)
{
    if (!state.tempAllowedUntil)
        return 0;
    // Rounding up counts a started minute as whole: 61 seconds left give 2, and 1 second gives 1.
    // An end already past gives a negative number, which is raised to 0.
    return std::max<qint64>(Json::saturatingInt64(std::ceil((*state.tempAllowedUntil - now) / 60.0)), 0);
}

}

std::optional<bool> ParentActionNotice::tellsLimited(const IncomingCommand &command)
{
    const QString &type = command.type;
    if (CommandType::isLock(type))
        return true;
    if (type == CommandType::grantExtraTime || CommandType::isUnlock(type) || type == CommandType::unlockAll)
        return false;
    // Reduced extra time, restored limits and a changed app list end here: make has a notice for
    // them, but it claims neither state.
    return std::nullopt;
}

std::optional<ParentActionNotice> ParentActionNotice::make(const IncomingCommand &command, const ChildState &state,
                                                           Date now)
{
    const qint64 left = minutesLeft(state, now);
    // If 15 minutes are granted and 25 then remain, the title says 15 and this body 25. With none
    // left the body is empty.
    const QString leftOrNothing = left > 0 ? text("notice.left", left) : QString();
    const QString &type = command.type;
    // The numbers in titles are the minutes the command processor applied.
    if (type == CommandType::grantExtraTime)
        return ParentActionNotice{text("notice.added", CommandProcessor::grantedMinutes(command)), leftOrNothing};
    // With no time left, this body says that the extra time is over instead of staying empty.
    if (type == CommandType::reduceExtraTime)
        return ParentActionNotice{text("notice.reduced", CommandProcessor::reducedMinutes(command)),
                                  left > 0 ? leftOrNothing : text("notice.extra_over")};
    if (CommandType::isLock(type))
        return ParentActionNotice{text("notice.locked"), text("notice.apps_close")};
    if (type == CommandType::restoreRestrictions)
        return ParentActionNotice{text("notice.restored"), text("notice.apps_close")};
    if (CommandType::isUnlock(type)) {
        if (CommandProcessor::isTempUnlock(command))
            return ParentActionNotice{text("notice.temp", CommandProcessor::grantedMinutes(command)), leftOrNothing};
        return ParentActionNotice{text("notice.unlocked"), text("notice.can_use")};
    }
    if (type == CommandType::unlockAll)
        return ParentActionNotice{text("notice.unlock_all"), text("notice.until_on")};
    if (type == CommandType::updateAppPolicy)
        return ParentActionNotice{
            text("notice.apps_changed"),
            MacText::count(QStringLiteral("notice.apps_count"), state.managedApps ? state.managedApps->size() : 0)};
    return std::nullopt;
}

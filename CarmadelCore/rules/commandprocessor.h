#pragma once

#include "childstate.h"
#include "commandoutcome.h"
#include "incomingcommand.h"

#include "base/date.h"

#include <QSet>
#include <QString>

// Applies one parent command to a child state. Keeps nothing of its own: the
// memory of handled commands lives in the state (processed results and the
// ordering stamp of lock-group commands), so it survives restarts.
namespace CommandProcessor {

// The nine lock-group command types, ordered by their creation time.
const QSet<QString> &lockTypes();

// Answers a command handled before with its stored result and leaves the
// state untouched; otherwise refuses a command that expired on the way (by
// `serverNow`) or a lock-group command older than the newest one applied,
// changes the state by the command's type, and remembers the result under
// the command id at `now` (the newest 200 results are kept).
CommandOutcome apply(const IncomingCommand &command, ChildState &state, Date now, Date serverNow,
                     const Calendar &calendar);

// Whether an unlock command asks for a temporary allowance ("mode" is the
// text "TEMP", case included) instead of lifting the limits.
bool isTempUnlock(const IncomingCommand &command);
// The minutes a grant adds, as applied: for "GRANT_EXTRA_TIME" the first of
// "grantedMinutes", "tempMinutes" and "minutes" that reads as a number, for a
// temporary unlock "tempMinutes"; 15 when none reads; clamped to 1 … 1440.
qint64 grantedMinutes(const IncomingCommand &command);
// The minutes a reduction takes back: "minutes", or 0 when it does not read.
qint64 reducedMinutes(const IncomingCommand &command);

} // namespace CommandProcessor

#pragma once

#include "childstate.h"
#include "incomingcommand.h"

#include "base/date.h"

#include <QString>

#include <optional>

// What the child is told after a parent's command from the server changed
// what the computer allows: a title saying what the parent did and a body
// saying what it means now (possibly empty). Texts in the current interface
// language.
struct ParentActionNotice
{
    QString title;
    QString body;

    bool operator==(const ParentActionNotice &) const = default;

    // `state` is the state after the command was applied. Nothing for
    // commands that need no notice.
    static std::optional<ParentActionNotice> make(const IncomingCommand &command, const ChildState &state, Date now);
    // What the notice of `command` tells of the computer: limited (a lock),
    // free (an unlock, extra time, limits turned off), or neither (a change
    // of the list or of the time left, limits turned back on, which the
    // schedule decides). A notice is true only while the computer is so.
    static std::optional<bool> tellsLimited(const IncomingCommand &command);
};

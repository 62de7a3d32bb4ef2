#pragma once

#include "childstate.h"

#include "base/date.h"

#include <optional>

namespace EnforcementSchedule {

// Seconds until the child agent must look at its lock state again: half a
// second past the next change of the reason, at least one second; nothing
// when no change is due by the clock alone.
std::optional<double> nextCheckDelay(const ChildState &state, Date now, const Calendar &calendar);

} // namespace EnforcementSchedule

/*
 * Turns the state's next timed change into a wait: 10 seconds ahead gives 10.5, and 0.2 gives 1.
 */
#include "enforcementschedule.h"

#include <algorithm>

namespace EnforcementSchedule {

std::optional<double> nextCheckDelay(const ChildState &state, Date now, const Calendar &calendar)
{
    const auto next = state.nextChange(now, calendar);
    if (!next)
        return std::nullopt;
    return std::max((*next - now) + 0.5, 1.0);
}

} // namespace EnforcementSchedule

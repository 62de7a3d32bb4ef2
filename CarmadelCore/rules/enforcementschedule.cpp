#include "enforcementschedule.h"

#include <algorithm>

namespace EnforcementSchedule {

std::optional<double> nextCheckDelay(const ChildState &state, Date now)
{
    const auto next = state.nextChange(now, Calendar::current());
    if (!next)
        return std::nullopt;
    return std::max((*next - now) + 0.5, 1.0);
}

} // namespace EnforcementSchedule

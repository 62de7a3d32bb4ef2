#include "extraaskrule.h"

#include <QLatin1StringView>

namespace ExtraAskRule {

namespace {
bool mayAsk(const Input &input)
{
    if (input.lockType == QLatin1StringView("TEMP_ALLOWED"))
        return input.remainingSeconds < thresholdSeconds;
    // A computer locked with the lock-now command ("PARENT_LOCK") offers no
    // asking, nor does a paused or free one.
    return input.lockType == QLatin1StringView("MANUAL") || input.lockType == QLatin1StringView("SCHEDULE");
}
}

Show decide(const Input &input)
{
    if (!input.paired || !input.childScreen || !mayAsk(input))
        return Show::hidden;
    if (input.pending)
        return Show::pending;
    return input.canRequestToday ? Show::button : Show::usedToday;
}

} // namespace ExtraAskRule

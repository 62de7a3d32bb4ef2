/*
 * Maps one server reply to a reaction and a new reject count, which the caller must pass in with
 * the next reply.
 */
#include "deviceidentitypolicy.h"

#include <QLatin1StringView>

namespace DeviceIdentityPolicy {

Reaction onResponse(int status, const std::optional<QString> &code, int rejectCount)
{
    // Counts 0 and 1 become 1 and 2; the third such reply unpairs.
    if (status == 401 && code == QLatin1StringView("DEVICE_UNAUTHENTICATED")) {
        // Compared before adding so that no count can overflow.
        if (rejectCount >= unauthLimit - 1)
            return {Action::unpair, 0};
        return {Action::count, rejectCount + 1};
    }
    if ((status == 403 && code == QLatin1StringView("DEVICE_REVOKED"))
        || (status == 410 && code == QLatin1StringView("DEVICE_REMOVED")))
        return {Action::stopRemoved, 0};
    if (status >= 200 && status <= 299)
        return {Action::none, 0};
    return {Action::none, rejectCount};
}

} // namespace DeviceIdentityPolicy

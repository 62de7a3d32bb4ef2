/*
 * Derives both buttons from the reported lock state: a locked or temporarily allowed device is
 * offered the unlock, while a missing or unknown state counts as not limited and offers the limits
 * together with lock-now.
 */
#include "limitbuttons.h"

namespace LimitButtons {

namespace {
constexpr QLatin1StringView locked{"LOCKED"};
constexpr QLatin1StringView tempAllowed{"TEMP_ALLOWED"};
}

bool isLimited(const std::optional<QString> &lockState)
{
    return lockState == locked || lockState == tempAllowed;
}

Decision decide(const std::optional<QString> &lockState)
{
    if (!isLimited(lockState))
        return {Primary::enable, true};
    // A temporary allowance can still be cut short with lock-now.
    return {Primary::disable, lockState == tempAllowed};
}

QLatin1StringView command(Primary primary)
{
    return primary == Primary::enable ? enableCommand : disableCommand;
}

} // namespace LimitButtons

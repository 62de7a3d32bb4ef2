/*
 * Holds the sync decisions as plain functions; reconcileLimit alone changes anything, namely the
 * ChildState it is given.
 */
#include "serversyncrules.h"

#include "rules/childstate.h"

namespace ServerSyncRules {

bool shouldTryLegacy(int status)
{
    return status == 401 || status == 403 || status == 404;
}

bool shouldFetchPolicy(std::optional<qint64> heartbeatPolicyVersion, qint64 localVersion)
{
    return heartbeatPolicyVersion && *heartbeatPolicyVersion != localVersion;
}

bool reconcileLimit(ChildState &state, std::optional<bool> serverLimitEnabled)
{
    // If the server says on, the lock is cleared locally and the server says on again, the lock
    // stays cleared. Only off and then on sets it again.
    if (!serverLimitEnabled || state.lastServerLimit == serverLimitEnabled)
        return false;
    state.lastServerLimit = serverLimitEnabled;
    if (*serverLimitEnabled) {
        state.paused = false;
        state.manualLock = true;
    } else {
        state.manualLock = false;
    }
    return true;
}

} // namespace ServerSyncRules

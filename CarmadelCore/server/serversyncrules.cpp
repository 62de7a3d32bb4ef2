#include "serversyncrules.h"

namespace ServerSyncRules {

bool shouldTryLegacy(int status)
{
    return status == 401 || status == 403 || status == 404;
}

bool shouldFetchPolicy(std::optional<qint64> heartbeatPolicyVersion, qint64 localVersion)
{
    return heartbeatPolicyVersion && *heartbeatPolicyVersion != localVersion;
}

} // namespace ServerSyncRules

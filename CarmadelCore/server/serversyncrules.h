#pragma once

#include <QtGlobal>

#include <optional>

// How the child agent follows the server: when it falls back to the older
// endpoints and when a heartbeat reply asks for a policy fetch.
namespace ServerSyncRules {

// Whether a failed combined sync (HTTP `status`) should be retried through
// the older policy and pending-command endpoints: 401, 403 and 404.
bool shouldTryLegacy(int status);
// Whether a heartbeat reply's policy version asks for a fetch: it carried one
// and it differs from the local one, higher or lower.
bool shouldFetchPolicy(std::optional<qint64> heartbeatPolicyVersion, qint64 localVersion);

} // namespace ServerSyncRules

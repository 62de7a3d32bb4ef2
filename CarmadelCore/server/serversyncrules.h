#pragma once

#include <QtGlobal>

#include <optional>

struct ChildState;

// How the child agent follows the server: when it falls back to the older
// endpoints, when a heartbeat reply asks for a policy fetch and how the
// server's limit switch reaches the child state.
namespace ServerSyncRules {

// Whether a failed combined sync (HTTP `status`) should be retried through
// the older policy and pending-command endpoints: 401, 403 and 404.
bool shouldTryLegacy(int status);
// Whether a heartbeat reply's policy version asks for a fetch: it carried one
// and it differs from the local one, higher or lower.
bool shouldFetchPolicy(std::optional<qint64> heartbeatPolicyVersion, qint64 localVersion);
// Carries the server's limit switch into `state` when it differs from the
// last one seen: on sets the manual lock and lifts a pause, off clears the
// manual lock. The same value seen again changes nothing, so a local change
// made since stands. Returns whether `state` changed.
bool reconcileLimit(ChildState &state, std::optional<bool> serverLimitEnabled);

} // namespace ServerSyncRules

#pragma once

#include <QString>

#include <optional>

// How a child computer reacts when the server questions its identity: the
// reply of every failed server call of the child agent passes through here.
namespace DeviceIdentityPolicy {

// Consecutive "DEVICE_UNAUTHENTICATED" replies after which the computer gives
// up its pairing.
inline constexpr int unauthLimit = 3;

enum class Action {
    none,
    // The server rejected the computer's credentials; keep counting.
    count,
    // Remove the pairing locally.
    unpair,
    // Remove the pairing locally and tell the child the parents removed it.
    stopRemoved,
};

struct Reaction
{
    Action action = Action::none;
    int rejectCount = 0;

    bool operator==(const Reaction &) const = default;
};

// `status` is 0 when no reply arrived. Replies that say nothing about the
// identity (network faults, server errors) neither count nor reset.
Reaction onResponse(int status, const std::optional<QString> &code, int rejectCount);

} // namespace DeviceIdentityPolicy

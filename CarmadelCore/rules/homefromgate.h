#pragma once

// Where the parent PIN gate leads, from the check of the parent session made
// after it.
namespace HomeFromGate {

enum class SessionState { valid, invalid, offline, none };

enum class Outcome {
    parentHome,
    welcome,
    // Stay on the current screen; the caller shows that the network is needed.
    stayNeedNetwork,
};

Outcome outcome(SessionState session);

} // namespace HomeFromGate

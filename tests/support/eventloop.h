#pragma once

#include <functional>

// Hands out every event of this thread that is ready now (deferred deletions
// included), round after round, until a round finds none. Work another
// thread has yet to hand back is not waited for: pair it with a condition.
void drainEvents();

// Drains the events until `atRest` holds after a drain, for at most
// `timeoutMs` of real time. False when it never held.
bool settleUntil(const std::function<bool()> &atRest, int timeoutMs);

#pragma once

#include "Ports/forcedexit.h"

// Waits on a thread of its own, so that a busy or blocked main thread cannot
// hold it up; logs, flushes the log and exits with `status`.
class ThreadForcedExit final : public ForcedExit
{
public:
    void arm(std::chrono::milliseconds delay, int status) override;
};

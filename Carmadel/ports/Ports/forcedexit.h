#pragma once

#include <chrono>

// Ends the process after a delay unless it has ended by itself before: the
// last resort of a relaunch when the ordinary quit is delayed or refused.
class ForcedExit
{
public:
    virtual ~ForcedExit() = default;
    virtual void arm(std::chrono::milliseconds delay, int status) = 0;
};

#pragma once

#include "base/calendar.h"
#include "base/date.h"

// Wall and monotonic time, injected so tests run in virtual time.
class Clock
{
public:
    virtual ~Clock() = default;
    // The wall-clock moment (moves when the system clock is set).
    virtual Date now() const = 0;
    // Seconds on a monotonic clock with an arbitrary origin.
    virtual double elapsed() const = 0;
    // The calendar of the computer's time zone, read anew each time.
    virtual Calendar calendar() const = 0;
};

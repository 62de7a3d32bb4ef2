#pragma once

#include "activewindow.h"

#include "base/date.h"

// The cases of ChildState::Reason: why a child computer is limited or free at
// a moment. Only Schedule and Manual limit it.
namespace LockReason {

// A temporary allowance runs until `until`.
struct TempAllowed
{
    Date until;
    bool operator==(const TempAllowed &) const = default;
};

// A schedule window is in force.
struct Schedule
{
    ActiveWindow window;
    bool operator==(const Schedule &) const = default;
};

// All limits are lifted.
struct Paused
{
    bool operator==(const Paused &) const = default;
};

// Limited by a manual lock.
struct Manual
{
    bool operator==(const Manual &) const = default;
};

// Nothing limits the computer.
struct Free
{
    bool operator==(const Free &) const = default;
};

} // namespace LockReason

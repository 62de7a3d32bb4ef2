#pragma once

#include "base/scheduler.h"

namespace Platform {

// Timers on QTimer, in the thread that arms them. A tolerance above zero lets
// Qt coalesce the wake-up (a coarse timer); a one-shot timer still never fires
// before it is due.
class QtScheduler final : public Scheduler
{
public:
    std::unique_ptr<Timer> singleShot(double seconds, double tolerance, std::function<void()> callback) override;
    std::unique_ptr<Timer> repeating(double interval, double tolerance, std::function<void()> callback) override;
};

} // namespace Platform

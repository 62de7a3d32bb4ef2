#include "carmadelfeatures.h"

#include <atomic>

namespace CarmadelFeatures {

namespace {
std::atomic<bool> schedule{false};
}

bool scheduleEnabled()
{
    return schedule.load(std::memory_order_relaxed);
}

void setScheduleEnabled(bool enabled)
{
    schedule.store(enabled, std::memory_order_relaxed);
}

} // namespace CarmadelFeatures

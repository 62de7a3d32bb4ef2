#include "systemclock.h"

#include <chrono>

namespace Platform {

Date SystemClock::now() const
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromEpoch(std::chrono::duration<double>(sinceEpoch).count());
}

double SystemClock::elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Calendar SystemClock::calendar() const
{
    return Calendar(QTimeZone::systemTimeZone());
}

} // namespace Platform

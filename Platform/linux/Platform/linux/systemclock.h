#pragma once

#include "base/clock.h"

namespace Platform {

// The system's wall clock and its steady clock.
class SystemClock final : public Clock
{
public:
    Date now() const override;
    double elapsed() const override;
    Calendar calendar() const override;
};

} // namespace Platform

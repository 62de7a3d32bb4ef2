/*
 * Reports the launch agent's state from a public flag that starts enabled.
 */
#pragma once

#include "Platform/launchagent.h"

namespace Platform {

class FakeLaunchAgent final : public LaunchAgent
{
public:
    bool isEnabled() const override { return enabled; }
    bool enabled = true;
};

} // namespace Platform

#pragma once

namespace Platform {

// The per-user agent that starts the application at login.
class LaunchAgent
{
public:
    virtual ~LaunchAgent() = default;
    // Whether the agent is registered and enabled.
    virtual bool isEnabled() const = 0;
};

} // namespace Platform

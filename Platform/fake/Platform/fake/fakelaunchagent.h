/*
 * Holds the registrations of the agent and the login item as two independent flags, which the
 * status methods translate. Each request for a change first appends its method's name to `calls`,
 * so a test can check what was asked and in which order. Tests set the starting state and read the
 * outcome through the public fields.
 */
#pragma once

#include "Platform/launchagent.h"

#include <QStringList>

namespace Platform {

// The service manager in memory; records every change asked of it.
class FakeLaunchAgent final : public LaunchAgent
{
public:
    Status agentStatus() const override { return enabled ? Status::enabled : Status::notRegistered; }
    std::optional<QString> registerAgent() override
    {
        calls.append(QStringLiteral("registerAgent"));
        // A failed attempt is still recorded and leaves `enabled` as it was.
        if (registrationError)
            return registrationError;
        enabled = true;
        return std::nullopt;
    }
    void unregisterAgent() override
    {
        calls.append(QStringLiteral("unregisterAgent"));
        enabled = false;
    }
    QCoro::Task<> stopRunningAgent() override
    {
        // Only recorded: stopping the agent does not unregister it, so agentStatus() stays the
        // same.
        calls.append(QStringLiteral("stopRunningAgent"));
        co_return;
    }
    Status loginItemStatus() const override { return loginItem ? Status::enabled : Status::notRegistered; }
    void registerLoginItem() override
    {
        calls.append(QStringLiteral("registerLoginItem"));
        loginItem = true;
    }
    void unregisterLoginItem() override
    {
        calls.append(QStringLiteral("unregisterLoginItem"));
        loginItem = false;
    }

    // The agent starts out registered, so a test of a first registration has to clear this.
    bool enabled = true;
    bool loginItem = false;
    // Makes registerAgent() fail with this description.
    std::optional<QString> registrationError;
    QStringList calls;
};

} // namespace Platform

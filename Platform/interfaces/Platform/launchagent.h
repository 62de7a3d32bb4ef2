#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Platform {

// The per-user agent that starts the application at login and keeps it
// running on a child computer, and the login item that opens the parent
// console at login. Calls return when the service manager has answered.
class LaunchAgent
{
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LaunchAgent() = default;

    virtual Status agentStatus() const = 0;
    // Whether the agent is registered and enabled.
    bool isEnabled() const { return agentStatus() == Status::enabled; }
    // Registers the agent; the failure's description when it could not.
    virtual std::optional<QString> registerAgent() = 0;
    // Removes the agent; a failure is ignored.
    virtual void unregisterAgent() = 0;
    // When this process is the one the agent runs, stops the agent's service,
    // so that the service manager does not start it again after a quit (the
    // stop also ends this process); done at once otherwise. Completes when
    // the manager has taken the stop; a failure is logged.
    virtual QCoro::Task<> stopRunningAgent() = 0;

    virtual Status loginItemStatus() const = 0;
    // Register or remove the login item; a failure is ignored.
    virtual void registerLoginItem() = 0;
    virtual void unregisterLoginItem() = 0;
};

} // namespace Platform

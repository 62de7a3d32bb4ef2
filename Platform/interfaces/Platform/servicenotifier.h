#pragma once

#include <chrono>
#include <optional>

namespace Platform {

// The service manager that started this process, told how the process is
// doing: once when it has started, then again and again while it is alive,
// so that a process that stops answering is ended and started again.
// Without such a manager every call does nothing.
class ServiceNotifier
{
public:
    virtual ~ServiceNotifier() = default;

    // How long the manager waits for a sign of life before it ends the
    // process; nothing when it does not watch this process.
    virtual std::optional<std::chrono::microseconds> watchdogTimeout() const = 0;
    // The process has started and serves.
    virtual void notifyReady() = 0;
    // The process is alive.
    virtual void notifyAlive() = 0;
};

} // namespace Platform

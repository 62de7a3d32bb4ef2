#pragma once

#include <memory>

class Scheduler;
class Timer;

namespace Platform {

class ServiceNotifier;

// Tells the service manager that the process is ready, then that it is alive
// three times per watchdog period, from a timer of the event loop: a process
// whose loop stops turning (stopped, hung) goes silent and is ended.
class ServiceWatchdog
{
public:
    ServiceWatchdog(ServiceNotifier &notifier, Scheduler &scheduler);
    ~ServiceWatchdog();

    void start();

private:
    ServiceNotifier &m_notifier;
    Scheduler &m_scheduler;
    std::unique_ptr<Timer> m_pulse;
};

} // namespace Platform

#include "servicewatchdog.h"

#include "servicenotifier.h"

#include "base/scheduler.h"

namespace Platform {

ServiceWatchdog::ServiceWatchdog(ServiceNotifier &notifier, Scheduler &scheduler)
    : m_notifier(notifier)
    , m_scheduler(scheduler)
{
}

ServiceWatchdog::~ServiceWatchdog() = default;

void ServiceWatchdog::start()
{
    m_notifier.notifyReady();
    const auto timeout = m_notifier.watchdogTimeout();
    if (!timeout)
        return;
    // A busy moment of up to two thirds of the period goes unnoticed.
    const double interval = std::chrono::duration<double>(*timeout).count() / 3;
    m_pulse = m_scheduler.repeating(interval, interval / 10, [this] { m_notifier.notifyAlive(); });
}

} // namespace Platform

#pragma once

#include "Platform/servicenotifier.h"

#include <QByteArray>

namespace Platform {

// The notification protocol of systemd: datagrams such as "READY=1" and
// "WATCHDOG=1" sent to the socket named in $NOTIFY_SOCKET (a path, or an
// abstract name after "@"); the watchdog period comes from $WATCHDOG_USEC,
// for the process named in $WATCHDOG_PID when that is set. Reads the three
// variables once and removes them from the environment, so that the programs
// this process starts never speak for it. Sending never blocks; a failure is
// logged once.
class SystemdServiceNotifier final : public ServiceNotifier
{
public:
    SystemdServiceNotifier();
    ~SystemdServiceNotifier() override;
    SystemdServiceNotifier(const SystemdServiceNotifier &) = delete;
    SystemdServiceNotifier &operator=(const SystemdServiceNotifier &) = delete;

    std::optional<std::chrono::microseconds> watchdogTimeout() const override;
    void notifyReady() override;
    void notifyAlive() override;

private:
    void send(const QByteArray &message);

    QByteArray m_socketName;
    std::optional<std::chrono::microseconds> m_watchdogTimeout;
    int m_socket = -1;
    bool m_failureLogged = false;
};

} // namespace Platform

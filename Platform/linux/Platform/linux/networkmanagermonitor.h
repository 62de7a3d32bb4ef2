#pragma once

#include "Platform/networkmonitor.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace Platform {

// The network path as NetworkManager tells it on the system bus: its State
// property, read at start and whenever NetworkManager starts, and its
// StateChanged signal. The path is usable once a connection is up (local,
// site or global); while one is still connecting, going down, down or asleep
// it is not. Where the state cannot be told (no NetworkManager, its answer
// still on its way, or its own "unknown") the path counts as usable.
class NetworkManagerMonitor final : public NetworkMonitor
{
    Q_OBJECT

public:
    explicit NetworkManagerMonitor(QDBusConnection systemBus, QObject *parent = nullptr);

    bool isUsable() const override { return m_usable; }

    // Whether one of NetworkManager's NMState values is a usable path.
    static bool isUsableState(uint state);

    // How long NetworkManager's answer may take.
    static constexpr int readTimeoutMs = 5000;

private Q_SLOTS:
    void onStateChanged(uint state);

private:
    void readState();
    void take(bool usable);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    bool m_usable = true;
};

} // namespace Platform

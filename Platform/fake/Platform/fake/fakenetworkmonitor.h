/*
 * Serves the connectivity state from a flag that starts usable, and signals only real changes.
 */
#pragma once

#include "Platform/networkmonitor.h"

namespace Platform {

// A network path the test switches.
class FakeNetworkMonitor final : public NetworkMonitor
{
    Q_OBJECT

public:
    using NetworkMonitor::NetworkMonitor;

    bool isUsable() const override { return m_usable; }
    void setUsable(bool usable)
    {
        if (usable == m_usable)
            return;
        // Stored before the signal, so a slot that calls isUsable() already reads the new value.
        m_usable = usable;
        Q_EMIT usableChanged(usable);
    }

private:
    bool m_usable = true;
};

} // namespace Platform

#pragma once

#include "Platform/networkmonitor.h"

namespace Platform {

// The network path through QNetworkInformation's reachability (NetworkManager
// on Linux). Without a backend the path reads as usable.
class QNetworkInformationMonitor final : public NetworkMonitor
{
    Q_OBJECT

public:
    explicit QNetworkInformationMonitor(QObject *parent = nullptr);

    bool isUsable() const override { return m_usable; }

private:
    bool m_usable = true;
};

} // namespace Platform

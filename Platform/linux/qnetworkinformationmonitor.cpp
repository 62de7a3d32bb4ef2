#include "qnetworkinformationmonitor.h"

#include <QNetworkInformation>

namespace Platform {

namespace {
// Only a path known to be down is unusable; a local or captive network may
// still reach the service.
bool usable(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}
}

QNetworkInformationMonitor::QNetworkInformationMonitor(QObject *parent)
    : NetworkMonitor(parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    m_usable = usable(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                const bool now = usable(reachability);
                if (now == m_usable)
                    return;
                m_usable = now;
                Q_EMIT usableChanged(now);
            });
}

} // namespace Platform

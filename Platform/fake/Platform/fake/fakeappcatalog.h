#pragma once

#include "Platform/appcatalog.h"

namespace Platform {

class FakeAppCatalog final : public AppCatalog
{
public:
    QCoro::Task<QList<InstalledApp>> installedApps() override
    {
        ++m_scans;
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return QList<InstalledApp>(m_apps);
    }
    void setApps(QList<InstalledApp> apps) { m_apps = std::move(apps); }
    int scans() const { return m_scans; }

private:
    QList<InstalledApp> m_apps;
    int m_scans = 0;
};

} // namespace Platform

#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace Platform {

// One installed application.
struct InstalledApp
{
    QString id; // the identifier the family's lists use
    QString name;
    bool operator==(const InstalledApp &) const = default;
};

// The applications installed on this computer.
class AppCatalog
{
public:
    virtual ~AppCatalog() = default;
    // Scans off the main thread; each identifier once, in no fixed order.
    virtual QCoro::Task<QList<InstalledApp>> installedApps() = 0;
};

} // namespace Platform

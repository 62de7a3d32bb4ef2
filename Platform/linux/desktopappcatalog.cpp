#include "desktopappcatalog.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace Platform {

DesktopAppCatalog::DesktopAppCatalog(QStringList dataDirs) : m_dataDirs(std::move(dataDirs)) {}

QCoro::Task<QList<InstalledApp>> DesktopAppCatalog::installedApps()
{
    co_return co_await QtConcurrent::run(&DesktopAppCatalog::scan, m_dataDirs);
}

QList<InstalledApp> DesktopAppCatalog::scan(const QStringList &dataDirs)
{
    QList<InstalledApp> apps;
    QSet<QString> seen;
    const DesktopEntries entries(dataDirs);
    for (const DesktopApp &app : entries.apps()) {
        if (app.hidden || seen.contains(app.identifier))
            continue;
        seen.insert(app.identifier);
        apps.append({app.identifier, app.name});
    }
    return apps;
}

} // namespace Platform

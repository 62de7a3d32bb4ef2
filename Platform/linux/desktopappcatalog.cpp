/*
 * Lists the installed apps by reading the desktop entries on a worker thread and keeping one app
 * per identifier.
 */
#include "desktopappcatalog.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace Platform {

DesktopAppCatalog::DesktopAppCatalog(Language language, QStringList dataDirs)
    : m_language(std::move(language)), m_dataDirs(std::move(dataDirs))
{
}

QCoro::Task<QList<InstalledApp>> DesktopAppCatalog::installedApps()
{
    // The language is asked for on the calling thread; the worker gets copies and never touches
    // this object.
    co_return co_await QtConcurrent::run(&DesktopAppCatalog::scan, m_dataDirs,
                                         DesktopEntries::localeOf(m_language()));
}

QList<InstalledApp> DesktopAppCatalog::scan(const QStringList &dataDirs, const QString &locale)
{
    QList<InstalledApp> apps;
    QSet<QString> seen;
    const DesktopEntries entries(dataDirs);
    for (const DesktopApp &app : entries.apps()) {
        // Several desktop ids can share one identifier; the first visible one gives the name.
        if (app.hidden || seen.contains(app.identifier))
            continue;
        seen.insert(app.identifier);
        apps.append({app.identifier, app.nameFor(locale)});
    }
    return apps;
}

} // namespace Platform

/*
 * Lists the installed apps by reading the desktop entries on a pool thread; the interface language
 * is asked for on the caller's thread, before the scan starts.
 */
#include "desktopappcatalog.h"

#include "programfiles.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace Platform {

DesktopAppCatalog::DesktopAppCatalog(Language language, DesktopFolders folders)
    : m_language(std::move(language))
    , m_folders(std::move(folders))
{
}

QCoro::Task<QList<InstalledApp>> DesktopAppCatalog::installedApps()
{
    co_return co_await QtConcurrent::run(&DesktopAppCatalog::scan, m_folders, DesktopEntries::localeOf(m_language()));
}

QList<InstalledApp> DesktopAppCatalog::scan(const DesktopFolders &folders, const QString &locale)
{
    QList<InstalledApp> apps;
    QSet<QString> seen;
    const DesktopEntries entries(folders, ProgramFiles());
    for (const DesktopApp &app : entries.apps()) {
        // A hidden entry does not take its identifier, so a later visible one still counts. System
        // entries are read first, so their name is the one kept.
        if (app.hidden || seen.contains(app.identifier))
            continue;
        seen.insert(app.identifier);
        apps.append({app.identifier, app.nameFor(locale)});
    }
    return apps;
}

} // namespace Platform

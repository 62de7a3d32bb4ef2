#pragma once

#include "Platform/appcatalog.h"
#include "Platform/linux/desktopentries.h"

namespace Platform {

// The visible desktop entries of the XDG data folders (the user's own folder
// first, so its entries win). Hidden entries are skipped.
class DesktopAppCatalog final : public AppCatalog
{
public:
    explicit DesktopAppCatalog(QStringList dataDirs = DesktopEntries::standardDataDirs());
    QCoro::Task<QList<InstalledApp>> installedApps() override;

    // The scan itself, on the calling thread.
    static QList<InstalledApp> scan(const QStringList &dataDirs);

private:
    QStringList m_dataDirs;
};

} // namespace Platform

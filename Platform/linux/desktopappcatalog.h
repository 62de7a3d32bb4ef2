#pragma once

#include "Platform/appcatalog.h"
#include "Platform/linux/desktopentries.h"

#include <functional>

namespace Platform {

// The visible desktop entries of the XDG data folders (the user's own folder
// first, so its entries win), named in the interface language. Hidden entries
// are skipped.
class DesktopAppCatalog final : public AppCatalog
{
public:
    using Language = std::function<DesktopLang()>;

    explicit DesktopAppCatalog(Language language, QStringList dataDirs = DesktopEntries::standardDataDirs());
    QCoro::Task<QList<InstalledApp>> installedApps() override;

    // The scan itself, on the calling thread, with names for `locale`.
    static QList<InstalledApp> scan(const QStringList &dataDirs, const QString &locale);

private:
    Language m_language;
    QStringList m_dataDirs;
};

} // namespace Platform

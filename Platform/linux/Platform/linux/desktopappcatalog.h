#pragma once

#include "Platform/appcatalog.h"
#include "Platform/linux/desktopentries.h"

#include <functional>

namespace Platform {

// The visible desktop entries of the system's folders, and the user's own
// entries for ids the system has none of (they add apps, never rename one),
// named in the interface language. Hidden entries are skipped.
class DesktopAppCatalog final : public AppCatalog
{
public:
    using Language = std::function<DesktopLang()>;

    explicit DesktopAppCatalog(Language language, DesktopFolders folders = DesktopFolders::standard());
    QCoro::Task<QList<InstalledApp>> installedApps() override;

    // The scan itself, on the calling thread, with names for `locale`.
    static QList<InstalledApp> scan(const DesktopFolders &folders, const QString &locale);

private:
    Language m_language;
    DesktopFolders m_folders;
};

} // namespace Platform

#include "installedapplist.h"

#include "base/residentpages.h"
#include "rules/apprestrictionpolicy.h"

#include <QCollator>

#include <algorithm>
#include <malloc.h>

namespace InstalledAppList {

QList<Platform::InstalledApp> arranged(QList<Platform::InstalledApp> apps, const QLocale &locale)
{
    apps.removeIf([](const Platform::InstalledApp &app) { return AppRestrictionPolicy::isProtected(app.id); });
    {
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(apps.begin(), apps.end(),
                         [&collator](const auto &a, const auto &b) { return collator.compare(a.name, b.name) < 0; });
    }
    // The collation tables and code the sort paged in (about 2 MiB) are used
    // again only at the next report, a day away; the heap pages the scan and
    // the sort left free go back to the system too (glibc keeps the free
    // pages in the middle of its heap until asked).
    ResidentPages::releaseLibraries({QStringLiteral("libicu")});
    malloc_trim(0);
    if (apps.size() > maxCount)
        apps.resize(maxCount);
    return apps;
}

} // namespace InstalledAppList

#include "installedapplist.h"

#include "rules/apprestrictionpolicy.h"

#include <QCollator>

#include <algorithm>

namespace InstalledAppList {

QList<Platform::InstalledApp> arranged(QList<Platform::InstalledApp> apps, const QLocale &locale)
{
    apps.removeIf([](const Platform::InstalledApp &app) { return AppRestrictionPolicy::isProtected(app.id); });
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(),
                     [&collator](const auto &a, const auto &b) { return collator.compare(a.name, b.name) < 0; });
    if (apps.size() > maxCount)
        apps.resize(maxCount);
    return apps;
}

} // namespace InstalledAppList

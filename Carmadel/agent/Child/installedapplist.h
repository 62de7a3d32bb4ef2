#pragma once

#include "Platform/appcatalog.h"

#include <QList>
#include <QLocale>

// The installed apps as the family's lists offer them.
namespace InstalledAppList {

inline constexpr qsizetype maxCount = 600;

// `apps` without the protected ones, sorted by name for `locale` regardless
// of case (equal names keep their order), at most maxCount.
QList<Platform::InstalledApp> arranged(QList<Platform::InstalledApp> apps, const QLocale &locale);

} // namespace InstalledAppList

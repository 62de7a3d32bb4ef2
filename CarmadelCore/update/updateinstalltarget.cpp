/*
 * Picks the folder an update replaces by comparing path texts, without touching the file system.
 * The order of the candidates is their priority, and relative ones are passed over.
 */
#include "updateinstalltarget.h"

#include <algorithm>

namespace UpdateInstallTarget {

QString resolve(const QString &current, const QStringList &candidates)
{
    if (!isTransient(current))
        return current;
    const auto clean = std::find_if(candidates.cbegin(), candidates.cend(), [](const QString &candidate) {
        return candidate.startsWith(u'/') && !isTransient(candidate);
    });
    return clean != candidates.cend() ? *clean : QString(defaultPath);
}

bool isInPreviousSlot(const QString &path)
{
    return path.contains(slotFragment);
}

bool isTransient(const QString &path)
{
    // The media prefixes must start the path, while the two fragments may stand anywhere in it:
    // /media/usb/Carmadel is transient, /home/media/Carmadel is not.
    return isInPreviousSlot(path) || path.contains(appImageFragment)
        || std::any_of(std::begin(removableMediaPrefixes), std::end(removableMediaPrefixes),
                       [&path](QLatin1StringView prefix) { return path.startsWith(prefix); });
}

} // namespace UpdateInstallTarget

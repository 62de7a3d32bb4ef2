/*
 * Judges an installation by its paths. prefixOf climbs from the program to the prefix and wants a
 * bundle file there; isSettled looks only at the text of a prefix, without touching the disk.
 */
#include "installtree.h"

#include <QDir>
#include <QFileInfo>

namespace Platform::InstallTree {

std::optional<QString> prefixOf(const QString &executablePath)
{
    const QFileInfo executable(executablePath);
    // "/opt/x/bin/app" gives "/opt/x".
    QDir bin = executable.absoluteDir();
    if (bin.dirName() != QLatin1String("bin") || !bin.cdUp())
        return std::nullopt;
    if (!QFileInfo(bin.filePath(QStringLiteral("share/carmadel/bundle.json"))).isFile())
        return std::nullopt;
    return bin.absolutePath();
}

bool isSettled(const QString &resolvedPrefix)
{
    // With the slash added, "/mnt" itself matches "/mnt/", while "/mnt2" does not.
    const QString path = resolvedPrefix + u'/';
    for (const char *removable : {"/media/", "/run/media/", "/mnt/"}) {
        if (path.startsWith(QLatin1String(removable)))
            return false;
    }
    // An AppImage runs from a temporary mount named ".mount_…".
    if (path.contains(QLatin1String("/.mount_")))
        return false;
    return !path.contains(QLatin1String("/Carmadel/previous/"));
}

} // namespace Platform::InstallTree

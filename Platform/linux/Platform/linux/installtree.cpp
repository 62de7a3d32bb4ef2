/*
 * Works out from paths and the marker file whether an executable belongs to an install tree, and
 * whether that tree lies somewhere lasting.
 */
#include "installtree.h"

#include "update/updateinstalltarget.h"

#include <QDir>
#include <QFileInfo>

namespace Platform::InstallTree {

std::optional<QString> prefixOf(const QString &executablePath)
{
    const QFileInfo executable(executablePath);
    QDir bin = executable.absoluteDir();
    // For /opt/app/bin/carmadel the directory is /opt/app/bin, and cdUp() moves `bin` itself to
    // /opt/app, which the marker lookup and the result rely on.
    if (bin.dirName() != QLatin1String("bin") || !bin.cdUp())
        return std::nullopt;
    if (!QFileInfo(bin.filePath(UpdateInstallTarget::infoFile)).isFile())
        return std::nullopt;
    return bin.absolutePath();
}

bool isSettled(const QString &resolvedPrefix)
{
    // The same places the updater will not replace a copy in.
    return !UpdateInstallTarget::isTransient(resolvedPrefix + u'/');
}

} // namespace Platform::InstallTree

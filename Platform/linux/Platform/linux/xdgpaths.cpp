/*
 * Builds the app's data and log folders from the XDG base folders, reading the environment anew at
 * each call; it creates no folder.
 */
#include "xdgpaths.h"

#include <QDir>

namespace Platform {

namespace {
QString xdgHome(const char *variable, const QString &fallbackBelowHome)
{
    // Unset and empty look the same here, and both lead to the fallback below the home folder.
    QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}
}

QString XdgPaths::dataHome()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString XdgPaths::appDataDir() const
{
    return dataHome() + QStringLiteral("/Carmadel");
}

QString XdgPaths::logsDir() const
{
    return xdgHome("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/Carmadel/Logs");
}

} // namespace Platform

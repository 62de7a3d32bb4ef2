/*
 * Reads the build's constants as UTF-8; an empty one counts as undeclared, so the User-Agent
 * header always has a version to show.
 */
#include "appinfo.h"

#include "base/buildconfig.h"

namespace AppInfo {

namespace {
QString declaredOr(const char *declared, const QString &fallback)
{
    const QString text = QString::fromUtf8(declared);
    return text.isEmpty() ? fallback : text;
}
}

QString version()
{
    return declaredOr(BuildConfig::version, QStringLiteral("dev"));
}

QString build()
{
    return declaredOr(BuildConfig::buildNumber, QStringLiteral("0"));
}

} // namespace AppInfo

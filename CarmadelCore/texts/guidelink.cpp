/*
 * Builds the web guide's address for an interface language by putting the language's path code,
 * where it has one, between the build's site address and "/guide".
 */
#include "guidelink.h"

#include "base/buildconfig.h"
#include "server/carmadelserver.h"

namespace GuideLink {

std::optional<QString> webCode(DesktopLang lang)
{
    switch (lang.value()) {
    case DesktopLang::vi:
        return std::nullopt;
    case DesktopLang::zh:
        return QStringLiteral("zh-CN");
    case DesktopLang::zhHant:
        return QStringLiteral("zh-TW");
    default:
        return lang.rawValue();
    }
}

QUrl url(DesktopLang lang)
{
    const std::optional<QString> code = webCode(lang);
    const QString path = code ? QLatin1Char('/') + *code + QStringLiteral("/guide") : QStringLiteral("/guide");
    // The path brings its own leading slash, so the configured site address must not end in one.
    return QUrl(QString::fromUtf8(BuildConfig::guideSiteUrl) + path);
}

bool available()
{
    return !CarmadelServer::isPlaceholder(QUrl(QString::fromUtf8(BuildConfig::guideSiteUrl)));
}

} // namespace GuideLink

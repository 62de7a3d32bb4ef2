/*
 * Works out the service's address and derives the realtime link from it. baseURL() picks the text
 * through configuredBaseURL(), has parseBaseURL() vet it and ends the program if it is unusable.
 * It does so anew on each call, and host() and the one-argument webSocketURL() build on it.
 */
#include "carmadelserver.h"

#include "base/buildconfig.h"

#include <QHostAddress>

namespace CarmadelServer {

namespace {
bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress reads literal IP addresses only and looks nothing up, so other host names give
    // a null address and fail.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
}

std::optional<QUrl> parseBaseURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

bool isPlaceholder(const QUrl &base)
{
    QString host = base.host();
    // A trailing dot marks a fully qualified name, so "invalid." counts as "invalid". The dot in
    // the suffix test keeps "notinvalid" from matching.
    if (host.endsWith(u'.'))
        host.chop(1);
    return host.compare(u"invalid", Qt::CaseInsensitive) == 0 || host.endsWith(u".invalid", Qt::CaseInsensitive);
}

QString configuredBaseURL(bool devBuild, const QString &builtIn, const QString &override)
{
    return devBuild && !override.isEmpty() ? override : builtIn;
}

QUrl baseURL()
{
    // A release build does not even read the variable; an empty value counts as unset.
    const QString override = BuildConfig::devBuild ? qEnvironmentVariable("CARMADEL_SERVER_URL") : QString();
    const QString text = configuredBaseURL(BuildConfig::devBuild, QString::fromUtf8(BuildConfig::serverUrl), override);
    const std::optional<QUrl> url = parseBaseURL(text);
    // qFatal() does not return, so the dereference below always has a value.
    if (!url)
        qFatal("The family service address is not an https URL (http only for loopback): %s", qPrintable(text));
    return *url;
}

QString host()
{
    return baseURL().host();
}

std::optional<QUrl> webSocketURL(const QUrl &base, const QueryItems &query)
{
    if (!base.isValid())
        return std::nullopt;
    QUrl url(base);
    url.setScheme(base.scheme() == u"http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    // Replaces the base path instead of extending it as the HTTP client does: a base path "/svc"
    // is dropped.
    url.setPath(QStringLiteral("/sync/ws"));
    url.setFragment(QString());
    // A null text removes a query the base URL may carry.
    if (query.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(encodedQuery(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> webSocketURL(const QueryItems &query)
{
    return webSocketURL(baseURL(), query);
}

} // namespace CarmadelServer

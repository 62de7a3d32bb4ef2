#pragma once

#include "queryitem.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where the family service is. The base URL is fixed when the application is
// built; a dev build may take another from the environment variable
// CARMADEL_SERVER_URL for local testing, a release build never does. Plain
// http (and so ws) is accepted only for loopback hosts.
namespace CarmadelServer {

inline constexpr bool isProduction = true;

// The service base URL. An unusable configured value is a fatal
// configuration error.
QUrl baseURL();
// The host of baseURL().
QString host();
// The realtime link's URL: baseURL() with the scheme "ws" for "http" and
// "wss" otherwise, the path "/sync/ws" and the given query items in order.
std::optional<QUrl> webSocketURL(const QueryItems &query);

// Whether `base` names a host under the reserved name "invalid", which never
// resolves: the placeholder address a build has until the makers set the
// service's (CARMADEL_SERVER_URL). Such a build reaches no family service.
bool isPlaceholder(const QUrl &base);

// The rules behind the three above, on given values.
// The URL `text` names when it is an absolute https URL with a host, or an
// http URL of a loopback host; nothing otherwise.
std::optional<QUrl> parseBaseURL(const QString &text);
// The text baseURL() parses: the override in a dev build when one is set,
// the built-in value otherwise.
QString configuredBaseURL(bool devBuild, const QString &builtIn, const QString &override);
std::optional<QUrl> webSocketURL(const QUrl &base, const QueryItems &query);

} // namespace CarmadelServer

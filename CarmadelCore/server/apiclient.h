#pragma once

#include "apierror.h"
#include "queryitem.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// The one HTTP client of the family service. Every call sends one JSON
// request under the base URL and returns the reply's JSON object or throws
// APIError. The client keeps no state of its own beyond its network access
// manager: credentials travel with each call. Use it on the thread that
// created it.
class APIClient
{
public:
    // The Authorization a call carries.
    struct Auth
    {
        struct Bearer
        {
            QString token;
            bool operator==(const Bearer &) const = default;
        };
        struct Device
        {
            QString id;
            QString secret;
            bool operator==(const Device &) const = default;
        };
        struct None
        {
            bool operator==(const None &) const = default;
        };

        static Auth bearer(const QString &token) { return {Bearer{token}}; }
        static Auth device(const QString &id, const QString &secret) { return {Device{id, secret}}; }
        static Auth none() { return {None{}}; }

        std::variant<Bearer, Device, None> value;
        bool operator==(const Auth &) const = default;
    };

    using Headers = QHash<QByteArray, QByteArray>;

    // A request gives up when no data arrives for this long, and in any case
    // after the longer limit.
    static constexpr int idleTimeoutMs = 20'000;
    static constexpr int requestTimeoutMs = 60'000;

    explicit APIClient(QUrl baseURL);
    APIClient(const APIClient &) = delete;
    APIClient &operator=(const APIClient &) = delete;

    const QUrl &baseURL() const { return m_baseURL; }

    // Sends `method` to `path` (relative to the base URL, "/" between its
    // segments, such as "api/v1/devices/heartbeat") with the query items in
    // order, the body as compact JSON, the authorization and then the extra
    // headers (which may replace it). Returns the reply's JSON object, empty
    // when the reply holds none, for a 2xx status; throws APIError otherwise:
    // APIError::offline() when no HTTP reply came.
    //
    // Ids joined into `path` go through pathSegment(). A path with an empty,
    // "." or ".." segment is never sent: it throws status 0 without a code.
    // Redirects are followed only within the base URL's origin, so no
    // credential reaches another host.
    QCoro::Task<QJsonObject> request(QString method, QString path, QueryItems query, std::optional<QJsonObject> body,
                                     Auth auth, Headers extraHeaders);

    // The URL a request for `path` and `query` goes to: the base URL with the
    // path's segments appended and the query set. Nothing when a segment is
    // empty or a dot segment, written or percent-encoded.
    static std::optional<QUrl> requestURL(const QUrl &base, const QString &path, const QueryItems &query);
    // `id` percent-encoded as exactly one path segment ("/" and "%" included).
    static QString pathSegment(const QString &id);

    // Requests sent and not yet answered, timed out or aborted.
    int requestsInFlight() const;

private:
    QUrl m_baseURL;
    QNetworkAccessManager m_manager;
};

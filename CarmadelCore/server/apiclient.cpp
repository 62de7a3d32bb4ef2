/*
 * Sends one JSON request and sorts the outcome into a returned object or a thrown APIError.
 * request() checks for the placeholder address, lets requestURL() build and vet the target, adds
 * the headers, then suspends until the reply finishes or the time limit passes. Only a completed
 * exchange with an HTTP status has its body read; the rest counts as offline.
 */
#include "apiclient.h"

#include "appinfo.h"
#include "carmadelserver.h"

#include "texts/desktoplang.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

bool isDotSegment(const QString &segment)
{
    return segment == u"." || segment == u"..";
}

QByteArray authorization(const APIClient::Auth &auth)
{
    struct Visitor
    {
        QByteArray operator()(const APIClient::Auth::Bearer &bearer) const { return "Bearer " + bearer.token.toUtf8(); }
        QByteArray operator()(const APIClient::Auth::Device &device) const
        {
            return "Device " + device.id.toUtf8() + ':' + device.secret.toUtf8();
        }
        QByteArray operator()(const APIClient::Auth::None &) const { return {}; }
    };
    return std::visit(Visitor{}, auth.value);
}

// Errors that mean the exchange did not complete, even when a status line
// had already arrived. A redirect that was not followed is an answer.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Both redirect errors lie inside the numeric range tested below, so they have to be ruled out
    // first.
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError)
        return false;
    // The range covers connection and proxy errors, including the cancellation caused by a
    // timeout. Errors for HTTP statuses such as 404 have higher values and stay answers.
    return error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

// Leaves deletion to the event loop, because the coroutine may resume inside the reply's own
// finished signal, where deleting it directly is not allowed.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

APIClient::APIClient(QUrl baseURL)
    : m_baseURL(std::move(baseURL))
{
    m_manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_manager.setTransferTimeout(idleTimeoutMs);
}

std::optional<QUrl> APIClient::requestURL(const QUrl &base, const QString &path, const QueryItems &query)
{
    const QStringList segments = path.split(u'/');
    for (const QString &segment : segments) {
        // The decoded form is tested too, so "%2e%2e" is refused like "..". A leading, trailing or
        // doubled "/" yields an empty segment and is refused as well.
        if (segment.isEmpty() || isDotSegment(segment) || isDotSegment(QUrl::fromPercentEncoding(segment.toUtf8())))
            return std::nullopt;
    }
    QString basePath = base.path(QUrl::FullyEncoded);
    // Avoids a doubled slash: the base path "/svc/" and "api/v1" give "/svc/api/v1".
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    QUrl url(base);
    // Tolerant mode keeps existing escapes, so an id encoded by pathSegment() as "a%2Fb" stays one
    // segment; decoded mode would turn its "%" into "%25".
    url.setPath(basePath + u'/' + segments.join(u'/'), QUrl::TolerantMode);
    url.setQuery(query.isEmpty() ? QString() : encodedQuery(query), QUrl::StrictMode);
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString APIClient::pathSegment(const QString &id)
{
    // Dots are not escaped, so an id of ".." comes out unchanged and requestURL() then refuses the
    // path.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

int APIClient::requestsInFlight() const
{
    // The manager's child replies serve as the count, with no counter to keep in step. Finished
    // ones can remain until their deferred deletion, hence the filter.
    const QList<QNetworkReply *> replies = m_manager.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(replies.cbegin(), replies.cend(),
                             [](const QNetworkReply *reply) { return !reply->isFinished(); }));
}

// The parameters are taken by value so that they live in the coroutine's frame while it is
// suspended.
QCoro::Task<QJsonObject> APIClient::request(QString method, QString path, QueryItems query,
                                            std::optional<QJsonObject> body, Auth auth, Headers extraHeaders)
{
    // A build with the placeholder address says so rather than failing as
    // if the network were down.
    if (CarmadelServer::isPlaceholder(m_baseURL))
        throw APIError::noService();
    const std::optional<QUrl> url = requestURL(m_baseURL, path, query);
    if (!url)
        throw APIError::fromReply(0, {});

    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Carmadel-macOS/") + AppInfo::version());
    if (const QByteArray value = authorization(auth); !value.isEmpty())
        request.setRawHeader("Authorization", value);
    for (auto it = extraHeaders.cbegin(); it != extraHeaders.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // Set after the extra headers, so it replaces an Accept-Language among them.
    request.setRawHeader("Accept-Language", DesktopLang::current().acceptLanguage().toUtf8());
    QByteArray data;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        data = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }

    // The manager owns the reply and may be destroyed during the wait; the guarded pointer then
    // turns null. No member may be used after the wait for the same reason.
    const QPointer<QNetworkReply> sent = m_manager.sendCustomRequest(request, method.toLatin1(), data);
    const bool finished = co_await qCoro(sent.data()).waitForFinished(std::chrono::milliseconds(requestTimeoutMs));
    if (!sent) // the client went away with its manager
        throw APIError::offline();
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent.data());
    if (!finished) {
        reply->abort();
        throw APIError::offline();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error()))
        throw APIError::offline();

    // A body that is empty, not JSON or not an object becomes an empty object, so a 204 succeeds
    // with {}.
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    const int code = status.toInt();
    if (code >= 200 && code <= 299)
        co_return object;
    throw APIError::fromReply(code, object);
}

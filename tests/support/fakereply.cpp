/*
 * Builds scripted HTTP replies as plain values and turns them into response bytes. json() and
 * error() both end in raw(), which sets status, body and content type; held() and withHeader()
 * return changed copies, so calls can be chained and one base reply reused. Delivery is only a
 * mark on the value: toWire() does not look at it, so the sender has to check it first.
 */
#include "fakereply.h"

#include <QJsonObject>

#include "base/json.h"

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        // A status not listed still gets a complete status line, such as "HTTP/1.1 418 Status".
        return "Status";
    }
}

} // namespace

FakeReply FakeReply::json(int status, const QJsonValue &body)
{
    return raw(status, Json::serializeFragment(body), "application/json");
}

FakeReply FakeReply::error(int status, const QString &code, const QString &message)
{
    QJsonObject body{{QStringLiteral("error"), message}};
    if (!code.isEmpty())
        body.insert(QStringLiteral("code"), code);
    return json(status, body);
}

FakeReply FakeReply::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    if (!contentType.isEmpty())
        reply.headers.emplace_back("Content-Type", contentType);
    return reply;
}

FakeReply FakeReply::redirect(int status, const QUrl &location)
{
    FakeReply reply;
    reply.status = status;
    return reply.withHeader("Location", location.toEncoded());
}

FakeReply FakeReply::dropConnection()
{
    // The status stays at its default 200, so only the delivery mark tells this from an empty 200
    // reply.
    FakeReply reply;
    reply.delivery = Delivery::DropConnection;
    return reply;
}

FakeReply FakeReply::held() const
{
    FakeReply reply = *this;
    reply.delivery = Delivery::Held;
    return reply;
}

FakeReply FakeReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeReply reply = *this;
    // Appends without replacing: a Content-Type added to a json() reply goes out as a second
    // header line.
    reply.headers.emplace_back(name, value);
    return reply;
}

QByteArray FakeReply::toWire(bool closeConnection) const
{
    QByteArray wire = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        wire += name + ": " + value + "\r\n";
    // Counts bytes, not characters: a body of "é" in UTF-8 gives 2. On a connection that stays
    // open, this is how the client finds the end of the reply.
    wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (closeConnection)
        wire += "Connection: close\r\n";
    return wire + "\r\n" + body;
}

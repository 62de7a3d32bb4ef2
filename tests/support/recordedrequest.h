#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>
#include <utility>

// One HTTP request as the fake family service received it, including the
// upgrade request of a WebSocket link.
struct RecordedRequest
{
    QByteArray method;
    // The path as it travelled, percent-encoded, without the query; always
    // starts with "/".
    QString path;
    QUrlQuery query;
    // In the order received, names as the client spelled them.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Reads the request line and the header lines of a request head (the
    // bytes before the blank line). Nothing when the head is not HTTP/1.x.
    static std::optional<RecordedRequest> fromHead(QByteArrayView head);

    // The path's segments, each percent-decoded exactly once, as a server
    // that routes by segment reads them: "/api/v1/devices/a%2Fb" gives
    // "api", "v1", "devices", "a/b".
    QStringList segments() const;

    // The value of the first header of that name, compared without regard
    // to case; nothing when the request has no such header.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The body read as a JSON object; empty when it holds none.
    QJsonObject json() const;

    bool operator==(const RecordedRequest &) const = default;
};

#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

// What the fake family service does with one request: answer it at once,
// hold the answer until the test releases it, or drop the connection without
// any answer.
struct FakeReply
{
    enum class Delivery { Now, Held, DropConnection };

    int status = 200;
    // Sent in this order, before Content-Length (which is always sent).
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Delivery delivery = Delivery::Now;

    // A JSON body (an object, an array or a bare value) with the
    // Content-Type application/json.
    static FakeReply json(int status, const QJsonValue &body);
    // The service's error shape: {"code": code, "error": message}, the code
    // left out when empty.
    static FakeReply error(int status, const QString &code, const QString &message = QStringLiteral("Refused"));
    // Any bytes, with a Content-Type when one is given.
    static FakeReply raw(int status, const QByteArray &body, const QByteArray &contentType = {});
    // A redirect (301, 302, 303, 307 or 308) to the given address.
    static FakeReply redirect(int status, const QUrl &location);
    // The connection is closed at once, without any answer.
    static FakeReply dropConnection();

    // The same reply, kept back until FakeFamilyService::releaseHeld().
    FakeReply held() const;
    FakeReply withHeader(const QByteArray &name, const QByteArray &value) const;

    // The response as it goes on the wire; with Connection: close when the
    // connection ends after it.
    QByteArray toWire(bool closeConnection) const;

    bool operator==(const FakeReply &) const = default;
};

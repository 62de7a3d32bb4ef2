#pragma once

#include "fakereply.h"
#include "recordedrequest.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <functional>
#include <map>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

// The family service as the tests see it: HTTP/1.1 and the realtime
// WebSocket on one port of 127.0.0.1 that the system picks. Lives on the
// thread that creates it and needs its event loop; the clients under test may
// run on other threads.
//
// HTTP: every request is recorded, then answered by the handler scripted for
// its method and path; a request without one gets 404 with the JSON body
// {"code":"NOT_FOUND","error":"No reply scripted for <METHOD> <path>"}.
// Connections stay open for further requests unless the client asks to close
// them. Bodies are read by Content-Length (chunked request bodies are not
// understood).
//
// WebSocket: a GET of "/sync/ws" (any query) that asks for an upgrade is
// recorded like any request and accepted, unless refuseUpgrades() is in
// force: then the refusal reply is sent with "Connection: close" and the
// connection ends. What a QWebSocket of Qt 6.4 shows of a refusal with status
// 401 or 403: stateChanged(ConnectingState); error(ConnectionRefusedError)
// with errorString() "QWebSocketPrivate::processHandshake: Unhandled http
// status code: 401 (Unauthorized)." (or "403 (Forbidden)."); then, as the
// connection ends, error(RemoteHostClosedError); stateChanged(UnconnectedState);
// disconnected() with closeCode() 1000 and an empty closeReason(); never
// connected(). errorString() keeps the handshake text after the second
// error, but error() is then RemoteHostClosedError; the status shows nowhere
// else (no response accessor, the body is not read). An upgrade answered by
// FakeReply::dropConnection() gives only error(RemoteHostClosedError) with
// "The remote host closed the connection", then disconnected().
//
// On each accepted link the server first sends the greeting (by default
// {"type":"HELLO"}) and answers every text frame {"type":"PING"} with
// {"type":"PONG"}; setGreeting() and setAnswersPings() turn either off, so a
// link can stay without greeting or fall silent. (Qt answers WebSocket
// protocol pings by itself and cannot be stopped from doing so; the realtime
// client's keep-alive is the JSON ping above.)
//
// Note for HTTP tests: QNetworkAccessManager sends a request again when its
// connection is closed before any answer, so one dropped request shows as
// more than one recorded request (two with Qt 6.4), and a handler that drops
// only the first call is answered without the client seeing an error.
class FakeFamilyService : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<FakeReply(const RecordedRequest &request)>;

    explicit FakeFamilyService(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>/" and "ws://127.0.0.1:<port>/".
    QUrl baseUrl() const;
    QUrl webSocketUrl() const;

    // Scripts the answer to a method and path ("/api/v1/devices/sync"; the
    // leading "/" may be left out). The handler is called once per request
    // and may count calls to answer a sequence. A later script for the same
    // route replaces the earlier one.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void reply(const QByteArray &method, const QString &path, const FakeReply &reply);
    void reply(const QByteArray &method, const QString &path, int status, const QJsonObject &body = {});

    // Every request so far, oldest first; or those for one path.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &path) const;

    // How many requests with this method came for this path.
    int count(const QByteArray &method, const QString &path) const;

    // Replies kept back by FakeReply::held() whose connection is still open.
    int heldCount() const;
    // Sends the oldest held reply (or drops its connection, for a held
    // FakeReply::dropConnection()). False when none was held.
    bool releaseHeld();

    // Answers every upgrade request with this reply instead of accepting it.
    void refuseUpgrades(const FakeReply &reply);
    // The same with the given status and the body {"error":"Upgrade refused"}.
    void refuseUpgrades(int status);
    void acceptUpgrades();

    // The first frame sent on each accepted link; none for no greeting.
    void setGreeting(const std::optional<QJsonObject> &greeting);
    void setAnswersPings(bool answers);

    // The links open now, oldest first. A test may talk to one directly.
    QList<QWebSocket *> clients() const;
    // Every text frame received from any link, oldest first.
    QStringList receivedTexts() const;

    // Sends one frame to every open link.
    void push(const QJsonObject &message);
    void pushText(const QString &text);
    void pushBinary(const QByteArray &data);

    // Closes every link with a close frame, or aborts the TCP connections.
    void closeClients(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    void dropClients();

Q_SIGNALS:
    // After the request was answered, held or dropped (an upgrade request:
    // after it was handed to the WebSocket handshake or refused).
    void requestReceived(const RecordedRequest &request);
    void clientConnected(QWebSocket *client);
    void textReceived(QWebSocket *client, const QString &text);
    // The client is deleted soon after; use it only to tell links apart.
    void clientDisconnected(QWebSocket *client, QWebSocketProtocol::CloseCode closeCode);

private:
    struct HeldReply
    {
        QPointer<QTcpSocket> socket;
        FakeReply reply;
        bool closeConnection = false;
    };

    void accept();
    void serve(QTcpSocket *socket);
    bool holds(const QTcpSocket *socket) const;
    FakeReply answer(const RecordedRequest &request) const;
    void deliver(QTcpSocket *socket, const FakeReply &reply, bool closeConnection);
    void forget(const QTcpSocket *socket);
    void adoptClients();
    void receiveText(QWebSocket *client, const QString &text);

    QTcpServer *m_http;
    QWebSocketServer *m_webSockets;
    std::map<std::pair<QByteArray, QString>, Handler> m_handlers;
    QList<RecordedRequest> m_requests;
    QList<HeldReply> m_held;
    std::optional<FakeReply> m_upgradeRefusal;
    std::optional<QJsonObject> m_greeting = QJsonObject{{QStringLiteral("type"), QStringLiteral("HELLO")}};
    bool m_answersPings = true;
    QList<QWebSocket *> m_clients;
    QStringList m_receivedTexts;
};

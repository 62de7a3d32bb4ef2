/*
 * Plays the family service on a loopback port, answering HTTP requests and WebSocket upgrades on
 * the same one. Bytes from a connection go through serve(), which cuts them into requests, records
 * each, and passes the scripted answer to deliver(). That sends it, holds it back or drops the
 * connection. An accepted upgrade hands the socket to the WebSocket server, and adoptClients()
 * takes over the client that comes out. Everything runs on the event loop of the thread that owns
 * the object, so a test has to keep that loop running.
 */
#include "fakefamilyservice.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

const QString webSocketPath = QStringLiteral("/sync/ws");
constexpr QByteArrayView headEnd = "\r\n\r\n";

// Lets tests name a route with or without the leading slash: "api/v1/x" and "/api/v1/x" both
// become "/api/v1/x", the form in which requests are compared.
QString routePath(const QString &path)
{
    return path.startsWith(u'/') ? path : u'/' + path;
}

bool asksForUpgrade(const RecordedRequest &request)
{
    return request.method == "GET" && request.path == webSocketPath
        && request.header("Upgrade").value_or(QByteArray()).compare("websocket", Qt::CaseInsensitive) == 0;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

FakeFamilyService::FakeFamilyService(QObject *parent)
    : QObject(parent)
    , m_http(new QTcpServer(this))
    , m_webSockets(new QWebSocketServer(QStringLiteral("FakeFamilyService"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_http, &QTcpServer::newConnection, this, &FakeFamilyService::accept);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &FakeFamilyService::adoptClients);
    // Port 0 lets the system choose a free port, so several services can run side by side; the
    // URLs read the chosen one back.
    if (!m_http->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeFamilyService cannot listen on 127.0.0.1: %s", qPrintable(m_http->errorString()));
}

QUrl FakeFamilyService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_http->serverPort()));
}

QUrl FakeFamilyService::webSocketUrl() const
{
    // The HTTP port again: the WebSocket server does not listen itself and gets its connections
    // from serve().
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_http->serverPort()));
}

void FakeFamilyService::on(const QByteArray &method, const QString &path, Handler handler)
{
    // Scripting a route a second time replaces its handler, so a test can change the answer
    // midway.
    m_handlers.insert_or_assign({method, routePath(path)}, std::move(handler));
}

void FakeFamilyService::reply(const QByteArray &method, const QString &path, const FakeReply &reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

void FakeFamilyService::reply(const QByteArray &method, const QString &path, int status, const QJsonObject &body)
{
    reply(method, path, FakeReply::json(status, body));
}

QList<RecordedRequest> FakeFamilyService::requests() const
{
    return m_requests;
}

QList<RecordedRequest> FakeFamilyService::requests(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path == routePath(path))
            matching.append(request);
    }
    return matching;
}

int FakeFamilyService::count(const QByteArray &method, const QString &path) const
{
    const QString route = routePath(path);
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const RecordedRequest &request) {
        return request.method == method && request.path == route;
    }));
}

int FakeFamilyService::heldCount() const
{
    return int(m_held.size());
}

bool FakeFamilyService::releaseHeld()
{
    if (m_held.isEmpty())
        return false;
    // Taken off the list before delivery, oldest first; otherwise holds() would still be true and
    // serve() would not go on with the connection.
    const HeldReply held = m_held.takeFirst();
    deliver(held.socket, held.reply, held.closeConnection);
    // Requests that arrived on the connection meanwhile are served now.
    if (held.socket)
        serve(held.socket);
    // True means a held reply was taken, even if its connection is no longer open and nothing was
    // sent.
    return true;
}

void FakeFamilyService::refuseUpgrades(const FakeReply &reply)
{
    m_upgradeRefusal = reply;
}

void FakeFamilyService::refuseUpgrades(int status)
{
    refuseUpgrades(FakeReply::json(status, QJsonObject{{QStringLiteral("error"), QStringLiteral("Upgrade refused")}}));
}

void FakeFamilyService::acceptUpgrades()
{
    m_upgradeRefusal.reset();
}

void FakeFamilyService::setGreeting(const std::optional<QJsonObject> &greeting)
{
    m_greeting = greeting;
}

void FakeFamilyService::setAnswersPings(bool answers)
{
    m_answersPings = answers;
}

QList<QWebSocket *> FakeFamilyService::clients() const
{
    return m_clients;
}

QStringList FakeFamilyService::receivedTexts() const
{
    return m_receivedTexts;
}

void FakeFamilyService::push(const QJsonObject &message)
{
    pushText(QString::fromUtf8(compact(message)));
}

void FakeFamilyService::pushText(const QString &text)
{
    for (QWebSocket *client : m_clients)
        client->sendTextMessage(text);
}

void FakeFamilyService::pushBinary(const QByteArray &data)
{
    for (QWebSocket *client : m_clients)
        client->sendBinaryMessage(data);
}

void FakeFamilyService::closeClients(QWebSocketProtocol::CloseCode code)
{
    // Goes through a copy, because a client that disconnects is removed from m_clients by its
    // handler, possibly during this loop.
    for (QWebSocket *client : QList(m_clients))
        client->close(code);
}

void FakeFamilyService::dropClients()
{
    // A copy here too: abort() disconnects at once, so the list shrinks while the loop runs.
    for (QWebSocket *client : QList(m_clients))
        client->abort();
}

void FakeFamilyService::accept()
{
    while (QTcpSocket *socket = m_http->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            forget(socket);
            // Deleted later, since the signal can come from a call in serve() or deliver() that
            // still uses the socket.
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        serve(socket);
    }
}

// Answers the complete requests waiting on the connection, one after the
// other; stops at an incomplete one, a held reply or an upgrade.
void FakeFamilyService::serve(QTcpSocket *socket)
{
    // While a reply is held, later requests on the same connection stay unread, so answers keep
    // the order of the requests.
    while (socket->state() == QAbstractSocket::ConnectedState && !holds(socket)) {
        // Only peeks: an incomplete request stays in the socket until more bytes arrive, and an
        // upgrade has to be left there whole.
        const QByteArray pending = socket->peek(socket->bytesAvailable());
        const qsizetype headLength = pending.indexOf(headEnd);
        if (headLength < 0)
            return;
        std::optional<RecordedRequest> request = RecordedRequest::fromHead(QByteArrayView(pending).first(headLength));
        bool lengthOk = true;
        // A missing length counts as an empty body; one that is not a number or is negative is
        // answered with 400 below, and the connection closes because the start of the next request
        // is unknown.
        const qsizetype bodyLength
            = request ? request->header("Content-Length").value_or("0").toLongLong(&lengthOk) : 0;
        if (!request || !lengthOk || bodyLength < 0) {
            deliver(socket, FakeReply::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("Bad request")}}),
                    true);
            return;
        }
        if (asksForUpgrade(*request) && !m_upgradeRefusal) {
            // The WebSocket server reads the same head again for its handshake.
            m_requests.append(*request);
            // Cuts the readyRead and disconnected handlers, so this class neither reads the
            // WebSocket frames as HTTP nor deletes a socket that now belongs to the other server.
            socket->disconnect(this);
            m_webSockets->handleConnection(socket);
            Q_EMIT requestReceived(*request);
            return;
        }
        // headLength stops before the blank line, so its four bytes are added: a head of 100 and a
        // body of 20 make a request of 124 bytes.
        const qsizetype requestLength = headLength + headEnd.size() + bodyLength;
        if (pending.size() < requestLength)
            return;
        request->body = pending.sliced(headLength + headEnd.size(), bodyLength);
        socket->skip(requestLength);
        // Recorded before the answer is made, so a handler that looks at requests() finds the
        // current one there as well.
        m_requests.append(*request);
        // An upgrade gets this far only while a refusal is set, which makes the dereference valid.
        if (asksForUpgrade(*request))
            deliver(socket, *m_upgradeRefusal, true);
        else
            deliver(socket, answer(*request), request->header("Connection") == "close");
        Q_EMIT requestReceived(*request);
    }
}

bool FakeFamilyService::holds(const QTcpSocket *socket) const
{
    return std::any_of(m_held.cbegin(), m_held.cend(),
                       [socket](const HeldReply &held) { return held.socket == socket; });
}

FakeReply FakeFamilyService::answer(const RecordedRequest &request) const
{
    const auto handler = m_handlers.find({request.method, request.path});
    if (handler != m_handlers.end())
        return handler->second(request);
    // An unscripted route answers 404 and names the method and path, so a missing script shows up
    // in the reply.
    const QString error
        = QStringLiteral("No reply scripted for %1 %2").arg(QString::fromLatin1(request.method), request.path);
    return FakeReply::json(
        404, QJsonObject{{QStringLiteral("code"), QStringLiteral("NOT_FOUND")}, {QStringLiteral("error"), error}});
}

void FakeFamilyService::deliver(QTcpSocket *socket, const FakeReply &reply, bool closeConnection)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    switch (reply.delivery) {
    case FakeReply::Delivery::Held: {
        FakeReply later = reply;
        // Without this the reply would be held again when releaseHeld() delivers it.
        later.delivery = FakeReply::Delivery::Now;
        m_held.append({socket, later, closeConnection});
        return;
    }
    case FakeReply::Delivery::DropConnection:
        socket->abort();
        return;
    case FakeReply::Delivery::Now:
        socket->write(reply.toWire(closeConnection));
        // Pending bytes are still written before the connection closes, unlike with abort() above.
        if (closeConnection)
            socket->disconnectFromHost();
        return;
    }
}

void FakeFamilyService::forget(const QTcpSocket *socket)
{
    // Drops the replies held for this connection, and those whose socket is already gone, so that
    // heldCount() covers only replies that can still be released.
    m_held.removeIf([socket](const HeldReply &held) { return !held.socket || held.socket == socket; });
}

void FakeFamilyService::adoptClients()
{
    while (QWebSocket *client = m_webSockets->nextPendingConnection()) {
        client->setParent(this);
        m_clients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, client](const QString &text) { receiveText(client, text); });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            m_clients.removeOne(client);
            // Emitted after the client has left the list but before its deletion, so receivers may
            // still use the pointer during the signal.
            Q_EMIT clientDisconnected(client, client->closeCode());
            client->deleteLater();
        });
        // Sent ahead of the signal, so the greeting precedes whatever a receiver of
        // clientConnected sends.
        if (m_greeting)
            client->sendTextMessage(QString::fromUtf8(compact(*m_greeting)));
        Q_EMIT clientConnected(client);
    }
}

void FakeFamilyService::receiveText(QWebSocket *client, const QString &text)
{
    m_receivedTexts.append(text);
    // Text that is not a JSON object yields an empty object without a type, so it is recorded and
    // announced but gets no PONG.
    if (m_answersPings
        && QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("type")) == QStringLiteral("PING"))
        client->sendTextMessage(QStringLiteral(R"({"type":"PONG"})"));
    Q_EMIT textReceived(client, text);
}

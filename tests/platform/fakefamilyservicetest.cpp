/*
 * Checks the fake HTTP and WebSocket service that other tests can script, using real Qt clients
 * over local sockets. The fixture owns one service and one network manager; a test scripts routes,
 * sends requests, waits for the replies and then reads what the service recorded. The WebSocket
 * tests open a client with signal spies attached and compare what both ends saw. Client and
 * service share the test's thread, so neither makes progress until a wait runs the event loop.
 */
#include "support/fakefamilyservice.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr int waitMs = 20000; // generous: a loaded machine is slow, and a wait ends as soon as it is met

// The outcome of one exchange, copied out of the reply. The status is 0 when no HTTP response
// arrived, because the missing attribute converts to 0.
struct Answer
{
    QNetworkReply::NetworkError error;
    int status;
    QByteArray body;
};

// Sends a request and waits for its reply.
class FakeFamilyServiceTest : public ::testing::Test
{
protected:
    // Resolves the path against the service's base URL and returns at once; the request travels
    // when the event loop runs. The reply belongs to the network manager, so callers do not delete
    // it and can still read its headers after finished().
    QNetworkReply *send(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        QNetworkRequest request(service.baseUrl().resolved(QUrl(path)));
        // Redirects are handed back unfollowed, so the "moved" case sees the 302 and its Location
        // instead of a connection attempt to the target.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Device dev_1:secret");
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        reply->setParent(&network);
        return reply;
    }

    // Waits if the reply is still running, then collects the result. Reading the body consumes it,
    // so a second call on the same reply would give an empty body; the headers remain readable.
    static Answer finished(QNetworkReply *reply)
    {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) {
            EXPECT_TRUE(done.wait(waitMs));
        }
        return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // Declared before the network manager and therefore destroyed after it: the replies and their
    // connections go away while the service still exists.
    FakeFamilyService service;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(FakeFamilyServiceTest, ScriptedRoutesAnswerAndEveryRequestIsRecorded)
{
    int heartbeats = 0;
    // Scripted without a leading slash, while the sync route below has one. Both spellings must
    // match, in scripting as well as in looking up requests.
    service.on("POST", "api/v1/devices/heartbeat", [&](const RecordedRequest &request) {
        ++heartbeats;
        return FakeReply::json(200, QJsonObject{{"seen", request.json().value("n")}, {"call", heartbeats}});
    });
    service.reply("GET", "/api/v1/devices/sync",
                  FakeReply::raw(200, "[1]", "application/json").withHeader("X-Trace", "7"));

    const Answer first = finished(send("POST", "api/v1/devices/heartbeat?a=b%26c&x=1", R"({"n":5})"));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(first.body).object(), (QJsonObject{{"seen", 5}, {"call", 1}}));
    QNetworkReply *sync = send("GET", "api/v1/devices/sync");
    const Answer second = finished(sync);
    EXPECT_EQ(second.body, "[1]");
    EXPECT_EQ(sync->rawHeader("X-Trace"), "7");
    // The handler runs anew for each request, so the captured counter has reached 2.
    EXPECT_EQ(QJsonDocument::fromJson(finished(send("POST", "api/v1/devices/heartbeat", "{}")).body)["call"], 2);

    const QList<RecordedRequest> recorded = service.requests();
    ASSERT_EQ(recorded.size(), 3);
    const RecordedRequest &heartbeat = recorded[0];
    EXPECT_EQ(heartbeat.method, "POST");
    EXPECT_EQ(heartbeat.path, "/api/v1/devices/heartbeat");
    // The query is split at & before the value is decoded, so b%26c stays one value and becomes
    // "b&c" rather than ending at "b".
    EXPECT_EQ(heartbeat.query.queryItemValue("a", QUrl::FullyDecoded), "b&c");
    EXPECT_EQ(heartbeat.query.queryItemValue("x"), "1");
    // Header lookup ignores case; an absent header gives nullopt, which differs from one that is
    // present but empty.
    EXPECT_EQ(heartbeat.header("authorization"), "Device dev_1:secret");
    EXPECT_EQ(heartbeat.header("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(heartbeat.header("X-Parent-Authorization"), std::nullopt);
    EXPECT_EQ(heartbeat.body, R"({"n":5})");
    EXPECT_EQ(heartbeat.json(), (QJsonObject{{"n", 5}}));
    EXPECT_EQ(recorded[1].body, QByteArray());
    EXPECT_EQ(service.requests("api/v1/devices/heartbeat").size(), 2);
    EXPECT_EQ(service.requests("/api/v1/devices/sync").size(), 1);
}

TEST_F(FakeFamilyServiceTest, RequestsArrivingTogetherOnOneConnectionAreAnsweredInOrder)
{
    int calls = 0;
    // Each answer is the body plus the call number, so the raw stream shows both the pairing and
    // the order: "abc" becomes "abc1" and "def" becomes "def2".
    service.on("POST", "n", [&](const RecordedRequest &request) {
        return FakeReply::raw(200, request.body + QByteArray::number(++calls));
    });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, service.baseUrl().port());
    const QByteArray request = "POST /n HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n";
    // The second request's body comes later, apart from its head.
    socket.write(request + "abc" + request + "d");
    // Creating the spy after the write loses nothing, since the service cannot read the bytes
    // until the wait below runs the event loop.
    QSignalSpy received(&service, &FakeFamilyService::requestReceived);
    ASSERT_TRUE(received.wait(waitMs));
    // The second request has 1 of its 3 body bytes so far, so it must be neither recorded nor
    // answered yet.
    EXPECT_EQ(service.requests().size(), 1);
    socket.write("ef");

    QByteArray answers;
    QSignalSpy readable(&socket, &QTcpSocket::readyRead);
    // The two answers may arrive in one read or in several, so reads are gathered until two status
    // lines are present or a wait times out.
    while (answers.count("HTTP/1.1 200 OK") < 2 && readable.wait(waitMs))
        answers += socket.readAll();
    EXPECT_TRUE(answers.endsWith("\r\n\r\ndef2")) << answers.toStdString();
    // The second status line follows directly on the first body, which shows that nothing extra
    // was written between the answers.
    EXPECT_TRUE(answers.contains("\r\n\r\nabc1HTTP/1.1 200 OK\r\n")) << answers.toStdString();
    EXPECT_EQ(service.requests().size(), 2);
    EXPECT_EQ(service.requests().value(1).body, "def");
}

TEST_F(FakeFamilyServiceTest, RepliesCarryTheirStatusBodyAndHeaders)
{
    const QUrl elsewhere("http://127.0.0.2:9/api/v1/devices/sync");
    // Each case scripts its own path and names one header to check. The 204 case expects an
    // explicit Content-Length of 0, and the fragment case shows that a bare JSON value such as 42
    // is a valid body.
    const struct
    {
        const char *path;
        FakeReply reply;
        int status;
        QByteArray body;
        QByteArray header;
        QByteArray value;
    } cases[] = {
        {"empty", FakeReply::raw(204, {}), 204, "", "Content-Length", "0"},
        {"html", FakeReply::raw(404, "<html/>", "text/html"), 404, "<html/>", "Content-Type", "text/html"},
        {"fragment", FakeReply::json(500, 42), 500, "42", "Content-Type", "application/json"},
        {"moved", FakeReply::redirect(302, elsewhere), 302, "", "Location", elsewhere.toEncoded()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        service.reply("GET", c.path, c.reply);
        QNetworkReply *reply = send("GET", c.path);
        const Answer answer = finished(reply);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(reply->rawHeader(c.header), c.value);
    }
}

TEST_F(FakeFamilyServiceTest, UnscriptedRouteAnswers404WithAJsonError)
{
    // Scripts GET alone, so the POST to the same path finds no route: the method is part of the
    // match. The unanswered request is still recorded.
    service.reply("GET", "api/v1/devices/policy", 200);
    const Answer answer = finished(send("POST", "api/v1/devices/policy"));
    EXPECT_EQ(answer.error, QNetworkReply::ContentNotFoundError);
    EXPECT_EQ(answer.status, 404);
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    EXPECT_EQ(body["code"], "NOT_FOUND");
    EXPECT_EQ(body["error"], "No reply scripted for POST /api/v1/devices/policy");
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(FakeFamilyServiceTest, HeldReplyIsSentOnlyWhenReleased)
{
    // A held reply is kept back after its request has been recorded and signalled, which lets a
    // test examine the state in between.
    service.reply("POST", "api/v1/commands/ack", FakeReply::json(201, QJsonObject{{"ok", true}}).held());
    QSignalSpy received(&service, &FakeFamilyService::requestReceived);
    QNetworkReply *reply = send("POST", "api/v1/commands/ack", "{}");
    ASSERT_TRUE(received.wait(waitMs));
    EXPECT_EQ(received.first().first().value<RecordedRequest>().path, "/api/v1/commands/ack");
    EXPECT_EQ(service.heldCount(), 1);
    EXPECT_FALSE(reply->isFinished());

    EXPECT_TRUE(service.releaseHeld());
    const Answer answer = finished(reply);
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, R"({"ok":true})");
    EXPECT_EQ(service.heldCount(), 0);
    // The return value tells whether there was anything to release; by now the reply has gone out.
    EXPECT_FALSE(service.releaseHeld());
}

TEST_F(FakeFamilyServiceTest, DroppedConnectionGivesTheClientAnErrorWithoutStatus)
{
    service.reply("GET", "api/v1/commands/pending", FakeReply::dropConnection());
    const Answer answer = finished(send("GET", "api/v1/commands/pending"));
    EXPECT_EQ(answer.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(answer.status, 0);
    // Asks that the request was recorded, not how often, so a resend by the client after the
    // dropped connection would not fail the test.
    EXPECT_FALSE(service.requests("api/v1/commands/pending").isEmpty());
}

namespace {

// A WebSocket client of the test, opened on the fake's realtime path.
struct Link
{
    // The member initializers run before this body, so the spies and the error handler are in
    // place before the connection starts. The handler holds this object's address, so a Link has
    // to stay where it was built.
    explicit Link(const QUrl &url)
    {
        QObject::connect(
            &socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &socket,
            [this](QAbstractSocket::SocketError error) { errors.emplace_back(error, socket.errorString()); });
        socket.open(url);
    }

    // Must stay ahead of the spies: members are initialized in declaration order, and each spy
    // attaches to this socket.
    QWebSocket socket;
    QSignalSpy connected{&socket, &QWebSocket::connected};
    QSignalSpy disconnected{&socket, &QWebSocket::disconnected};
    // Each error with the error text at the time it was reported.
    std::vector<std::pair<QAbstractSocket::SocketError, QString>> errors;
    QSignalSpy texts{&socket, &QWebSocket::textMessageReceived};

    // Takes the oldest unread message and waits if there is none, so successive calls follow
    // arrival order and none is skipped. After a timeout it returns a null string, which fails the
    // caller's comparison.
    QString nextText()
    {
        if (texts.isEmpty() && !texts.wait(waitMs))
            return {};
        return texts.takeFirst().constFirst().toString();
    }
};

QUrl realtimeUrl(const FakeFamilyService &service)
{
    return service.webSocketUrl().resolved(QUrl("sync/ws?familyId=f%201&deviceId=d1"));
}

} // namespace

TEST_F(FakeFamilyServiceTest, WebSocketLinkGreetsAnswersPingsAndCarriesFramesBothWays)
{
    QSignalSpy joined(&service, &FakeFamilyService::clientConnected);
    QSignalSpy heard(&service, &FakeFamilyService::textReceived);
    QSignalSpy left(&service, &FakeFamilyService::clientDisconnected);
    Link link(realtimeUrl(service));
    ASSERT_TRUE(joined.wait(waitMs));
    EXPECT_EQ(link.nextText(), R"({"type":"HELLO"})");
    ASSERT_EQ(service.clients().size(), 1);

    // The upgrade is an ordinary GET to the service and is recorded like other requests, with its
    // query and headers.
    const RecordedRequest upgrade = service.requests("sync/ws").value(0);
    EXPECT_EQ(upgrade.method, "GET");
    EXPECT_EQ(upgrade.query.queryItemValue("familyId", QUrl::FullyDecoded), "f 1");
    EXPECT_EQ(upgrade.header("upgrade"), "websocket");

    service.push(QJsonObject{{"type", "POLICY_CHANGED"}});
    EXPECT_EQ(link.nextText(), R"({"type":"POLICY_CHANGED"})");
    link.socket.sendTextMessage(R"({"type":"PING"})");
    EXPECT_EQ(link.nextText(), R"({"type":"PONG"})");
    link.socket.sendTextMessage("hello");
    // The PING was counted before its PONG came back, so one more signal completes the pair. The
    // size is tested first because "hello" may already have arrived, and a wait would then miss
    // it.
    ASSERT_TRUE(heard.size() == 2 || heard.wait(waitMs));
    EXPECT_EQ(service.receivedTexts(), (QStringList{R"({"type":"PING"})", "hello"}));

    link.socket.close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(left.wait(waitMs));
    EXPECT_EQ(left.first().value(1).value<QWebSocketProtocol::CloseCode>(), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_TRUE(service.clients().isEmpty());
}

TEST_F(FakeFamilyServiceTest, SilentServerSendsNoGreetingAndNoPong)
{
    service.setGreeting(std::nullopt);
    service.setAnswersPings(false);
    QSignalSpy heard(&service, &FakeFamilyService::textReceived);
    Link link(realtimeUrl(service));
    ASSERT_TRUE(link.connected.wait(waitMs));
    link.socket.sendTextMessage(R"({"type":"PING"})");
    // Once the PING is heard, any greeting or PONG would be queued ahead of the next push. Frames
    // keep their order, so reading "after" first proves both absent without waiting for silence.
    ASSERT_TRUE(heard.wait(waitMs));
    // A frame pushed afterwards is the first one the client sees.
    service.pushText("after");
    EXPECT_EQ(link.nextText(), "after");
}

TEST_F(FakeFamilyServiceTest, ServerClosesOrDropsLinks)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "close");
        QSignalSpy left(&service, &FakeFamilyService::clientDisconnected);
        Link link(realtimeUrl(service));
        ASSERT_TRUE(link.connected.wait(waitMs));
        if (drop)
            service.dropClients();
        else
            service.closeClients(QWebSocketProtocol::CloseCodePolicyViolated);
        ASSERT_TRUE(link.disconnected.wait(waitMs));
        EXPECT_EQ(link.socket.closeCode(),
                  drop ? QWebSocketProtocol::CloseCodeNormal // no close frame came
                       : QWebSocketProtocol::CloseCodePolicyViolated);
        // Client and service may notice the end in either order, so the wait is skipped if the
        // service's signal has already come.
        ASSERT_TRUE(!left.isEmpty() || left.wait(waitMs));
        EXPECT_TRUE(service.clients().isEmpty());
    }
}

TEST_F(FakeFamilyServiceTest, RefusedUpgradeFailsTheWebSocketWithTheStatusInItsErrorText)
{
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        service.refuseUpgrades(status);
        Link link(realtimeUrl(service));
        // This signal arrives even though the link never opened, and it comes after the refusal,
        // so the errors are complete enough to inspect.
        ASSERT_TRUE(link.disconnected.wait(waitMs));
        EXPECT_TRUE(link.connected.isEmpty());
        // The refusal first, then the server's close of the connection.
        ASSERT_FALSE(link.errors.empty());
        EXPECT_EQ(link.errors.front().first, QAbstractSocket::ConnectionRefusedError);
        EXPECT_TRUE(link.errors.front().second.contains(QStringLiteral("Unhandled http status code: %1 (").arg(status)))
            << link.errors.front().second.toStdString();
        EXPECT_TRUE(service.clients().isEmpty());
    }
    // One recorded upgrade for each of the two statuses: refused attempts count as requests too.
    EXPECT_EQ(service.requests("sync/ws").size(), 2);

    service.acceptUpgrades();
    Link accepted(realtimeUrl(service));
    EXPECT_TRUE(accepted.connected.wait(waitMs));
}

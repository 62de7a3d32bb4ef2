/*
 * Runs RealtimeClient over a real loopback WebSocket while its timers follow a virtual clock.
 * Tests alternate two kinds of step: they wait in real time until traffic has arrived or a timer
 * is armed, then advance the virtual clock to fire pings, the silence check or a reconnect. That
 * order matters, because advancing before the traffic or the timer is there would skip past what
 * the test means to see. The client's callbacks collect into one Reports object, which the waits
 * poll.
 */
#include "server/realtimeclient.h"
#include "server/carmadelserver.h"
#include "server/realtimelink.h"
#include "server/websocketrealtimesocket.h"

#include "Platform/fake/virtualtime.h"
#include "support/fakefamilyservice.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Platform::VirtualTime;
using Status = RealtimeClient::Status;

namespace {

constexpr int waitMs = 20000; // generous: a loaded machine is slow, and a wait ends as soon as it is met
// Travels in the query of the socket URL, and is searched for in the log lines to show that the
// URL is not logged with it.
const QString secret = QStringLiteral("s3cret-value");

// What the client reported.
struct Reports
{
    // In order of arrival and never collapsed, so the number of connected entries is the number of
    // times a link was established.
    QList<Status> statuses;
    QList<QJsonObject> messages;
    QStringList logs;
    int authRejections = 0;
};

// The client with a real QWebSocket against the fake service on loopback,
// with its timers in virtual time.
class RealtimeClientTest : public ::testing::Test
{
protected:
    // The callbacks and the environment point into the fixture, so the client must not outlive it.
    // Each test holds it in a local variable, which is destroyed before the fixture's members.
    std::unique_ptr<RealtimeClient> makeClient()
    {
        RealtimeClient::Callbacks callbacks;
        callbacks.onStatus = [this](Status status) { reports.statuses.append(status); };
        callbacks.onMessage = [this](const QJsonObject &message) { reports.messages.append(message); };
        callbacks.onLog
            = [this](const QString &event, const QString &message) { reports.logs.append(event + u' ' + message); };
        callbacks.onAuthRejected = [this] { ++reports.authRejections; };
        RealtimeClient::Environment environment;
        // One VirtualTime is both scheduler and clock, so the moment a timer fires and the silence
        // measured at that moment agree.
        environment.scheduler = &time;
        environment.clock = &time;
        // The middle of the range makes waits exact: the first reconnect is due after 2 × 1.0 = 2
        // seconds.
        environment.draw = [] { return RealtimeLink::drawRange / 2; }; // factor 1.0
        std::optional<QUrl> url
            = CarmadelServer::webSocketURL(service.baseUrl(), {{"deviceId", "dev_1"}, {"deviceSecret", secret}});
        return std::make_unique<RealtimeClient>([url] { return url; }, callbacks, environment);
    }

    // Returns a copy, so values a test holds stay put while later waits run the event loop and
    // callbacks append more.
    Reports snapshot() const { return reports; }
    qsizetype upgrades() const { return service.requests(QStringLiteral("/sync/ws")).size(); }

    // Loopback traffic takes real time; timers do not.
    bool waitUntil(const std::function<bool(const Reports &)> &done)
    {
        // qWaitFor() runs the event loop between checks, which is what lets sockets and callbacks
        // make progress. It returns false on timeout, so callers wrap it in ASSERT_TRUE.
        return QTest::qWaitFor([&] { return done(snapshot()); }, waitMs);
    }
    bool waitForStatus(Status status)
    {
        // Looks at the latest status alone and so returns at once if it is already there. To wait
        // for a second connection, tests count the connected entries instead.
        return waitUntil([status](const Reports &r) { return !r.statuses.isEmpty() && r.statuses.last() == status; });
    }
    bool waitForReconnectIn(double seconds)
    {
        // nextDue() is the time left until the earliest timer and is empty when none is armed. A
        // match shows that the reconnect has been scheduled and the clock may be advanced.
        return QTest::qWaitFor([&] { return time.nextDue() && qAbs(*time.nextDue() - seconds) < 1e-6; }, waitMs);
    }
    bool waitForPings(qsizetype count)
    {
        return QTest::qWaitFor(
            [&] { return service.receivedTexts().count(QStringLiteral(R"({"type":"PING"})")) == count; }, waitMs);
    }

    FakeFamilyService service;
    VirtualTime time;
    Reports reports;
};

} // namespace

TEST_F(RealtimeClientTest, GreetingConnectsAndAServerCloseReconnects)
{
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(waitForStatus(Status::connected));
    Reports r = snapshot();
    // The connected status comes with the HELLO frame, which is also handed on to the owner as the
    // first message.
    EXPECT_EQ(r.statuses, (QList<Status>{Status::connecting, Status::connected}));
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages.first(), (QJsonObject{{"type", "HELLO"}}));
    const RecordedRequest upgrade = service.requests(QStringLiteral("/sync/ws")).value(0);
    EXPECT_EQ(upgrade.query.queryItemValue("deviceSecret", QUrl::FullyDecoded), secret);

    service.push(QJsonObject{{"type", "EXECUTE_COMMAND"}, {"id", "c1"}});
    ASSERT_TRUE(waitUntil([](const Reports &recorded) { return recorded.messages.size() == 2; }));

    service.closeClients();
    ASSERT_TRUE(waitForStatus(Status::disconnected));
    // The server's close has armed the first backoff step. No virtual time passes by itself, so
    // the second connection cannot come before the clock is advanced.
    ASSERT_TRUE(waitForReconnectIn(2));
    time.advance(2);
    ASSERT_TRUE(waitUntil([](const Reports &recorded) { return recorded.statuses.count(Status::connected) == 2; }));
    r = snapshot();
    EXPECT_TRUE(r.logs.contains(QStringLiteral("WS_DISCONNECTED mất kết nối, sẽ nối lại (lần 1)")));
    for (const QString &line : r.logs)
        EXPECT_FALSE(line.contains(secret)) << qPrintable(line);
}

// A 401 or 403 answer to the upgrade is reported through onAuthRejected and followed by the
// longest wait, 300 seconds, instead of the usual first step of 2.
TEST_F(RealtimeClientTest, RefusedUpgradeCallsTheRejection)
{
    for (int status : {401, 403}) {
        // Both rounds expect exactly one rejection, so the count of the first must not carry over.
        reports = {};
        service.refuseUpgrades(status);
        auto client = makeClient();
        client->start();
        ASSERT_TRUE(waitUntil([](const Reports &r) { return r.authRejections == 1; })) << status;
        ASSERT_TRUE(waitForReconnectIn(300)) << status;
        EXPECT_EQ(snapshot().statuses.last(), Status::disconnected);
    }
    // An error text without an HTTP status gives 0, the value the link treats as an ordinary drop.
    EXPECT_EQ(WebSocketRealtimeSocket::refusedStatus(QStringLiteral("connection refused")), 0);
}

TEST_F(RealtimeClientTest, WithoutPongsTheLinkIsDroppedAsSilent)
{
    service.setAnswersPings(false);
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(waitForStatus(Status::connected));
    // The link checks itself every 25 seconds. At 25 and 50 it pings; at 75 nothing has come in
    // since HELLO, and 75 seconds exceeds the 70 allowed, so it closes. Waiting for each ping
    // makes sure the socket has really sent it before the clock moves on.
    time.advance(25);
    ASSERT_TRUE(waitForPings(1));
    time.advance(25);
    ASSERT_TRUE(waitForPings(2));
    // Set up before the step that closes the link, as a spy records just what is emitted after its
    // creation.
    QSignalSpy gone(&service, &FakeFamilyService::clientDisconnected);
    time.advance(25);
    ASSERT_TRUE(waitForStatus(Status::disconnected));
    EXPECT_TRUE(snapshot().logs.contains(QStringLiteral("WS_SILENT không còn tín hiệu, nối lại")));
    // The client's own close makes the socket report a drop as well; one entry shows that the loss
    // is not handled twice.
    EXPECT_EQ(snapshot().logs.filter(QStringLiteral("WS_DISCONNECTED")).size(), 1);
    // The close may already have reached the service while the status was awaited, and wait()
    // would then sit waiting for a second signal.
    ASSERT_TRUE(gone.count() == 1 || gone.wait(waitMs));
    EXPECT_EQ(gone.first().at(1).value<QWebSocketProtocol::CloseCode>(), QWebSocketProtocol::CloseCodeGoingAway);
}

TEST_F(RealtimeClientTest, OversizedFramesEndTheLinkAndBadBinaryIsSkipped)
{
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(waitForStatus(Status::connected));

    // The byte 0xFF can't occur in UTF-8. Frames arrive in order, so once MARK is in, a total of
    // two messages, HELLO and MARK, proves that the bad frame was skipped and the link survived
    // it.
    service.pushBinary(QByteArray("{\"type\":\"\xFF\"}"));
    service.push(QJsonObject{{"type", "MARK"}});
    ASSERT_TRUE(waitUntil([](const Reports &r) { return r.messages.size() == 2; }));
    EXPECT_EQ(snapshot().messages.last(), (QJsonObject{{"type", "MARK"}}));

    // The padding alone has the maximum length, so the 23 characters of JSON around it push the
    // frame over the limit.
    const QString huge = QStringLiteral(R"({"type":"BIG","pad":"%1"})")
                             .arg(QString(qsizetype(WebSocketRealtimeSocket::maxMessageBytes), u'x'));
    service.pushText(huge);
    ASSERT_TRUE(waitForStatus(Status::disconnected));
    // Still HELLO and MARK: no part of the oversized frame reached the owner.
    EXPECT_EQ(snapshot().messages.size(), 2);
}

TEST_F(RealtimeClientTest, StopClosesWithGoingAway)
{
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(waitForStatus(Status::connected));
    QSignalSpy gone(&service, &FakeFamilyService::clientDisconnected);
    client->stop();
    // Nothing has run the event loop since the spy was created, so the signal is still to come and
    // can be waited for directly.
    ASSERT_TRUE(gone.wait(waitMs));
    EXPECT_EQ(gone.first().at(1).value<QWebSocketProtocol::CloseCode>(), QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(waitForStatus(Status::disconnected));
    // A requested stop is not logged as a lost connection, and it leaves no ping or reconnect
    // timer behind.
    EXPECT_FALSE(snapshot().logs.join(u' ').contains(QStringLiteral("WS_DISCONNECTED")));
    EXPECT_EQ(time.activeTimerCount(), 0);
}

TEST_F(RealtimeClientTest, ForceReconnectOpensExactlyOneNewConnection)
{
    auto client = makeClient();
    client->start();
    ASSERT_TRUE(waitForStatus(Status::connected));
    client->forceReconnect();
    // The first connection has already left a connected entry, so the second is recognised by the
    // count.
    ASSERT_TRUE(waitUntil([](const Reports &r) { return r.statuses.count(Status::connected) == 2; }));
    EXPECT_EQ(upgrades(), 2);
    EXPECT_EQ(time.activeTimerCount(), 1); // the keep-alive, no pending reconnect

    // Ten minutes later, pings answered all along: still the same link.
    const QList<Status> before = snapshot().statuses;
    // 24 steps of 25 seconds make 600. Each step expects exactly one more ping in total, so a
    // second link still alive and pinging would show up as a surplus.
    for (int tick = 0; tick < 24; ++tick) {
        time.advance(25);
        ASSERT_TRUE(waitForPings(tick + 1));
    }
    EXPECT_EQ(snapshot().statuses, before);
    EXPECT_EQ(upgrades(), 2);
    EXPECT_EQ(service.clients().size(), 1);
    EXPECT_FALSE(snapshot().logs.join(u' ').contains(QStringLiteral("WS_DISCONNECTED")));
}

TEST_F(RealtimeClientTest, NetworkBackReconnectsWithoutWaitingForTheBackoff)
{
    auto client = makeClient();
    client->start();
    // The first report only sets the starting state; the client needs it to recognise the later
    // loss and return as changes.
    client->networkPathChanged(true);
    ASSERT_TRUE(waitForStatus(Status::connected));
    client->networkPathChanged(false);
    service.dropClients();
    // The 2-second backoff is now pending and the clock is not advanced again, so the second
    // connection below can come from nothing but the network's return.
    ASSERT_TRUE(waitForReconnectIn(2));

    client->networkPathChanged(true);
    ASSERT_TRUE(waitUntil([](const Reports &r) { return r.statuses.count(Status::connected) == 2; }));
    EXPECT_EQ(upgrades(), 2);
    const QStringList logs = snapshot().logs;
    EXPECT_TRUE(logs.contains(QStringLiteral("NET_LOST mất mạng")));
    EXPECT_TRUE(logs.contains(QStringLiteral("NET_BACK mạng có lại")));
}

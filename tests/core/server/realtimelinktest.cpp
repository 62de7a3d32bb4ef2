/*
 * Drives RealtimeLink directly through sockets scripted by the test, with no network and with
 * timers in virtual time. The link asks makeSocket for each connection, and the fixture files the
 * new socket and its record under the same index. The helpers then play the server: greet()
 * completes the handshake, text() delivers a frame and drop() ends the connection, by default on
 * the newest socket. Because signals are delivered synchronously, results can be checked right
 * after each step; only the reconnect after a network return needs the event loop, which settle()
 * runs.
 */
#include "server/realtimelink.h"
#include "server/realtimesocket.h"

#include "Platform/fake/virtualtime.h"

#include <QJsonDocument>
#include <QPointer>

#include <gtest/gtest.h>

using Platform::VirtualTime;
using Status = RealtimeClient::Status;

namespace {

const QString ping = QStringLiteral(R"({"type":"PING"})");

// What was done to one socket; it outlives the socket.
struct SocketRecord
{
    QUrl openedWith;
    // Counts calls to close(), including one on a socket that has already dropped.
    int closes = 0;
    QStringList sent;
};

// A socket the test drives by hand. Like QWebSocket, it reports its own
// close at once, and reports a drop only once.
class ScriptedSocket final : public RealtimeSocket
{
    Q_OBJECT

public:
    // A Q_OBJECT class defined in a .cpp file needs its moc output included there, hence the
    // include at the end of the file.
    explicit ScriptedSocket(std::shared_ptr<SocketRecord> record)
        : m_record(std::move(record))
    {
    }

    void open(const QUrl &url) override { m_record->openedWith = url; }
    void close() override
    {
        ++m_record->closes;
        // The signal is emitted inside the link's own call to close(), so the link is re-entered
        // before close() returns. It must have let go of the socket by then, or it would take its
        // own close for a lost connection.
        drop(0);
    }
    void sendText(const QString &text) override { m_record->sent.append(text); }
    void drop(int refusedStatus)
    {
        // The flag is set before the signal goes out, so a slot that answers a drop by calling
        // close() does not cause a second report.
        if (std::exchange(m_dropped, true))
            return;
        Q_EMIT dropped(refusedStatus);
    }

private:
    std::shared_ptr<SocketRecord> m_record;
    bool m_dropped = false;
};

class RealtimeLinkTest : public ::testing::Test
{
protected:
    RealtimeLinkTest() { makeLink(); }

    // Replaces the link but keeps the clock, the recorded lists and the counters. Tests that make
    // a link per round therefore clear what they compare, or measure relative to the start of the
    // round.
    void makeLink()
    {
        RealtimeClient::Callbacks callbacks;
        callbacks.onMessage = [this](const QJsonObject &message) { messages.append(message); };
        callbacks.onStatus = [this](Status status) { statuses.append(status); };
        callbacks.onAuthRejected = [this] { ++authRejections; };
        callbacks.onLog = [this](const QString &event, const QString &message) { logs.append(event + u' ' + message); };
        callbacks.onNetworkBack = [this] { logs.append(QStringLiteral("(network back)")); };
        RealtimeClient::Environment environment;
        environment.scheduler = &time;
        environment.clock = &time;
        // Read through the fixture at each call, as is url below, so a test can change either one
        // after the link has been made.
        environment.draw = [this] { return draw; };
        environment.makeSocket = [this] {
            records.append(std::make_shared<SocketRecord>());
            auto socket = std::make_unique<ScriptedSocket>(records.last());
            // The link owns the socket; the QPointer merely observes it and turns null once it is
            // destroyed.
            sockets.append(socket.get());
            return socket;
        };
        link = std::make_unique<RealtimeLink>([this] { return url; }, callbacks, environment);
    }

    ScriptedSocket &socket() { return *sockets.last(); }
    SocketRecord &record() { return *records.last(); }
    void text(const QString &frame, int index = -1)
    {
        // A negative index means the newest socket. An older index plays late events of a replaced
        // socket, which must still exist at that point.
        emit sockets.at(index < 0 ? sockets.size() - 1 : index)->textReceived(frame);
    }
    void greet(int index = -1) { text(QStringLiteral(R"({"type":"HELLO"})"), index); }
    void drop(int refusedStatus = 0) { socket().drop(refusedStatus); }

    VirtualTime time;
    std::optional<QUrl> url = QUrl(QStringLiteral("wss://family.example.com/sync/ws?deviceSecret=s3cret"));
    quint64 draw = RealtimeLink::drawRange / 2; // factor 1.0
    QList<QPointer<ScriptedSocket>> sockets;
    QList<std::shared_ptr<SocketRecord>> records;
    QList<QJsonObject> messages;
    QList<Status> statuses;
    int authRejections = 0;
    QStringList logs;
    // Declared last so that it is destroyed first, while the clock and the lists its callbacks
    // write to still exist.
    std::unique_ptr<RealtimeLink> link;
};

} // namespace

TEST(RealtimeBackoff, BaseDoublesUpTo300AndTheFactorSpansPoint8To1Point2)
{
    // The base is 2 to the power of attempt + 1, capped: attempt 7 gives 256, and attempt 8 would
    // give 512 but is held at 300.
    const double bases[] = {2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300};
    for (int attempt = 0; attempt < 11; ++attempt)
        EXPECT_EQ(RealtimeLink::backoffBase(attempt), bases[attempt]) << attempt;
    // A huge attempt number must still land on the cap, without the doubling overflowing on the
    // way.
    EXPECT_EQ(RealtimeLink::backoffBase(1'000'000), 300);
    EXPECT_EQ(RealtimeLink::randomFactor(0), 0.8);
    // The range is inclusive: a draw equal to drawRange is valid and gives the upper bound.
    EXPECT_EQ(RealtimeLink::randomFactor(RealtimeLink::drawRange), 1.2);
    EXPECT_DOUBLE_EQ(RealtimeLink::randomFactor(RealtimeLink::drawRange / 2), 1.0);
}

TEST_F(RealtimeLinkTest, GreetingMakesTheLinkConnected)
{
    link->start();
    EXPECT_EQ(record().openedWith, *url);
    EXPECT_EQ(statuses, QList<Status>{Status::connecting});

    greet();
    EXPECT_EQ(statuses, (QList<Status>{Status::connecting, Status::connected}));
    EXPECT_EQ(logs, QStringList{QStringLiteral("WS_CONNECTED đã kết nối")});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().value(QLatin1StringView("type")), QStringLiteral("HELLO"));

    // A repeated HELLO is logged and passed on again but does not repeat the connected status.
    greet();
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(logs.size(), 2);
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(RealtimeLinkTest, OnlyObjectsReachTheOwnerAndPongIsSwallowed)
{
    link->start();
    greet();
    // Removes the HELLO of greet(), so the list compared below holds just the frames of this test.
    messages.clear();
    const QString frames[] = {
        QStringLiteral(R"({"type":"PONG"})"),
        QStringLiteral("{}"),
        QStringLiteral("[1,2]"),
        QStringLiteral("42"),
        QStringLiteral("{nope"),
        QStringLiteral(R"({"type":7,"x":1})"),
        QStringLiteral(R"({"type":"EXECUTE_COMMAND"})"),
    };
    for (const QString &frame : frames)
        text(frame);
    // Binary frames are decoded as UTF-8. In the next frame the lead byte 0xC3 lacks its second
    // byte, and 0xFF and 0xFE never occur in UTF-8; both frames are dropped whole instead of
    // arriving with replacement characters.
    emit socket().binaryReceived(QByteArray(R"({"type":"POLICY_CHANGED","n":"é"})"));
    emit socket().binaryReceived(QByteArray("{\"type\":\"POLICY_CHANGED\",\"n\":\"\xC3\"}"));
    emit socket().binaryReceived(QByteArray("{\"type\":\"\xFF\xFE\"}"));

    // Four of the ten frames get through. A JSON object needs no type, or may have one that is not
    // a string; PONG, arrays, bare numbers and broken text do not reach the owner, and none of
    // them ends the link.
    const QList<QJsonObject> expected = {
        QJsonObject{},
        QJsonObject{{"type", 7}, {"x", 1}},
        QJsonObject{{"type", "EXECUTE_COMMAND"}},
        QJsonObject{{"type", "POLICY_CHANGED"}, {"n", QStringLiteral("é")}},
    };
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(statuses.last(), Status::connected);
}

TEST_F(RealtimeLinkTest, BackoffSeriesWithinTheFactorBounds)
{
    // The two ends of the draw range give the shortest and the longest wait for each step.
    const std::pair<quint64, double> draws[] = {{0, 0.8}, {RealtimeLink::drawRange, 1.2}};
    for (const auto &[value, factor] : draws) {
        makeLink();
        draw = value;
        link->start();
        const double bases[] = {2, 4, 8, 16, 32, 64, 128, 256, 300, 300};
        for (int n = 0; n < 10; ++n) {
            drop();
            EXPECT_EQ(statuses.last(), Status::disconnected);
            EXPECT_TRUE(logs.last().endsWith(QStringLiteral("(lần %1)").arg(n + 1))) << qPrintable(logs.last());
            ASSERT_TRUE(time.nextDue());
            // The cap applies to the base and not to the product. With the factor 1.2 the third
            // wait is 8 × 1.2 = 9.6 seconds and the last ones are 300 × 1.2 = 360. Since nextDue()
            // reports the earliest timer, this also shows that the silence watch ended with the
            // socket.
            EXPECT_NEAR(*time.nextDue(), bases[n] * factor, 1e-9) << n;
            // Sockets of earlier rounds stay in the list, so the check is for one more and not for
            // a fixed number.
            const qsizetype opened = sockets.size();
            time.advance(*time.nextDue());
            EXPECT_EQ(sockets.size(), opened + 1);
            EXPECT_EQ(statuses.last(), Status::connecting);
        }
        link->stop();
    }
}

TEST_F(RealtimeLinkTest, GreetingResetsTheBackoff)
{
    link->start();
    for (int n = 0; n < 3; ++n) {
        drop();
        time.advance(*time.nextDue());
    }
    // Three failed attempts have used the waits 2, 4 and 8. Without the greeting the next would be
    // 16 seconds and attempt 4; with it the series starts again at 2.
    greet();
    drop();
    EXPECT_TRUE(logs.last().endsWith(QStringLiteral("(lần 1)")));
    EXPECT_DOUBLE_EQ(*time.nextDue(), 2);
}

TEST_F(RealtimeLinkTest, RefusedUpgradeCallsTheRejectionAndWaitsLongest)
{
    // Only 401 and 403 count as a rejection of the credentials. A 500, like a drop without a
    // status, follows the normal backoff.
    const std::pair<int, bool> refusals[] = {{401, true}, {403, true}, {500, false}, {0, false}};
    for (const auto &[status, rejected] : refusals) {
        makeLink();
        authRejections = 0;
        link->start();
        drop(status);
        EXPECT_EQ(authRejections, rejected ? 1 : 0) << status;
        EXPECT_TRUE(logs.last().endsWith(QStringLiteral("(lần 1)"))) << status;
        // The rejection changes the length of the wait but not the counting: the log line above
        // still says attempt 1.
        EXPECT_DOUBLE_EQ(*time.nextDue(), rejected ? 300 : 2) << status;
        link->stop();
    }
}

TEST_F(RealtimeLinkTest, PingsEvery25SecondsOnlyWhileConnected)
{
    link->start();
    // 50 seconds pass two 25-second ticks without a ping, yet stay below the 70 seconds of silence
    // that would drop the link.
    time.advance(50);
    EXPECT_TRUE(record().sent.isEmpty());

    greet();
    // Greeted at 50 seconds, the link is still quiet at 74 and pings at 75.
    time.advance(24);
    EXPECT_TRUE(record().sent.isEmpty());
    time.advance(1);
    EXPECT_EQ(record().sent, QStringList{ping});
    text(QStringLiteral(R"({"type":"PONG"})"));
    time.advance(25);
    EXPECT_EQ(record().sent, (QStringList{ping, ping}));
}

TEST_F(RealtimeLinkTest, SilenceOfExactly70SecondsKeepsTheLinkAndMoreDropsIt)
{
    // Silence is judged at the ticks, here the one at 75 seconds. A last frame at 5 makes it
    // exactly 70, which is allowed; one at 4.5 makes it 70.5, which is not.
    const std::pair<double, bool> lastFrameAt[] = {{5, true}, {4.5, false}};
    for (const auto &[at, kept] : lastFrameAt) {
        makeLink();
        // The clock runs on from round to round, so times are taken relative to this point.
        const double start = time.elapsed();
        link->start();
        greet();
        time.advance(at);
        emit socket().binaryReceived(QByteArray("\xFF")); // malformed, still a sign of life
        logs.clear();
        time.advance(75 - at);
        EXPECT_DOUBLE_EQ(time.elapsed() - start, 75);
        if (kept) {
            EXPECT_EQ(statuses.last(), Status::connected);
            EXPECT_EQ(record().closes, 0);
            // Pings at 25, 50 and 75: the tick that finds the silence just within the limit still
            // sends one.
            EXPECT_EQ(record().sent.size(), 3);
        } else {
            EXPECT_EQ(statuses.last(), Status::disconnected);
            EXPECT_EQ(record().closes, 1);
            EXPECT_EQ(logs,
                      (QStringList{QStringLiteral("WS_SILENT không còn tín hiệu, nối lại"),
                                   QStringLiteral("WS_DISCONNECTED mất kết nối, sẽ nối lại (lần 1)")}));
        }
        link->stop();
        time.advance(400);
    }
}

TEST_F(RealtimeLinkTest, ALinkThatNeverGreetsIsDroppedAsSilent)
{
    link->start();
    // Without a greeting, silence is counted from the opening. The tick at 50 finds it within the
    // limit and the one at 75 does not, so nothing has happened yet at 70.
    time.advance(70);
    EXPECT_EQ(statuses.last(), Status::connecting);
    time.advance(5);
    EXPECT_EQ(statuses.last(), Status::disconnected);
    EXPECT_EQ(record().closes, 1);
    EXPECT_TRUE(record().sent.isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("WS_SILENT không còn tín hiệu, nối lại")));
}

TEST_F(RealtimeLinkTest, EventsOfAReplacedSocketChangeNothing)
{
    link->start();
    greet();
    link->forceReconnect();
    EXPECT_EQ(records.at(0)->closes, 1);
    EXPECT_EQ(sockets.size(), 2);
    EXPECT_EQ(statuses.last(), Status::connecting);
    EXPECT_TRUE(logs.contains(QStringLiteral("WS_FORCE nối lại sau khi máy thức dậy")));

    // Copies of everything a stray event could alter, including the time left on the next timer.
    const auto before = std::tuple(statuses, messages.size(), logs, time.nextDue());
    // The old socket now greets and then reports a refusal. Were it still listened to, the new
    // link would count as connected too early, or be dropped with a 300-second wait.
    greet(0);
    emit sockets.at(0)->dropped(401);
    EXPECT_EQ(std::tuple(statuses, messages.size(), logs, time.nextDue()), before);
    EXPECT_EQ(authRejections, 0);
    EXPECT_DOUBLE_EQ(*time.nextDue(), 25); // the new socket's silence watch, no reconnect
    EXPECT_EQ(time.activeTimerCount(), 1);
}

TEST_F(RealtimeLinkTest, ClosingItsOwnSocketNeverSchedulesAReconnect)
{
    // A socket reports its own close at once: neither a replacement nor a
    // stop may take that report for a drop.
    const struct
    {
        const char *name;
        // Captures the fixture and not the link, so each call acts on the link made in its own
        // round.
        std::function<void()> close;
        qsizetype socketsAfter;
        int timersAfter; // the new socket's silence watch
    } cases[] = {
        {"force reconnect", [this] { link->forceReconnect(); }, 2, 1},
        {"reconnect now while opening", [this] { link->reconnectNow(); }, 2, 1},
        {"stop", [this] { link->stop(); }, 1, 0},
    };
    for (const auto &test : cases) {
        // Emptied before the new link is made, so that first() below is the socket opened in this
        // round.
        sockets.clear();
        records.clear();
        makeLink();
        link->start();
        logs.clear();
        test.close();
        EXPECT_EQ(sockets.size(), test.socketsAfter) << test.name;
        EXPECT_EQ(records.first()->closes, 1) << test.name;
        EXPECT_FALSE(logs.join(u' ').contains(QStringLiteral("WS_DISCONNECTED"))) << test.name;
        EXPECT_EQ(time.activeTimerCount(), test.timersAfter) << test.name;
        link->stop();
    }
}

TEST_F(RealtimeLinkTest, ReconnectNowDependsOnTheState)
{
    link->start();
    greet();
    // On a greeted link the call does nothing: no second socket is opened.
    link->reconnectNow();
    EXPECT_EQ(sockets.size(), 1);

    for (int n = 0; n < 3; ++n) { // backing off, attempt 3
        drop();
        time.advance(*time.nextDue());
    }
    // The fourth drop since the greeting leaves a reconnect pending in 16 seconds. That is earlier
    // than the 25 seconds of the new socket's watch, so finding 25 below proves it was cancelled.
    drop();
    link->reconnectNow();
    EXPECT_EQ(sockets.size(), 5);
    EXPECT_EQ(statuses.last(), Status::connecting);
    EXPECT_DOUBLE_EQ(*time.nextDue(), 25); // the pending reconnect is gone

    link->reconnectNow(); // half-open: replaced
    EXPECT_EQ(sockets.size(), 6);
    EXPECT_EQ(records.at(4)->closes, 1);
    drop();
    // This is the fifth drop without a greeting in between, yet it counts as attempt 1, because
    // reconnectNow() also starts the backoff series afresh.
    EXPECT_TRUE(logs.last().endsWith(QStringLiteral("(lần 1)")));
}

TEST_F(RealtimeLinkTest, StopMakesEverythingInert)
{
    link->start();
    // Sets the starting state of the network, so that the loss and return reported after the stop
    // would count as changes.
    link->networkPathChanged(true);
    greet();
    link->stop();
    EXPECT_EQ(statuses.last(), Status::disconnected);
    EXPECT_EQ(record().closes, 1);
    EXPECT_EQ(time.activeTimerCount(), 0);

    const auto before = std::tuple(statuses, logs, messages.size());
    // From here on the test tries each way back in: late socket events, both reconnect calls, a
    // network change and the passing of time.
    greet();
    emit socket().dropped(401);
    link->reconnectNow();
    link->forceReconnect();
    link->networkPathChanged(false);
    link->networkPathChanged(true);
    // 1000 seconds outlasts the longest backoff of 360, so a timer left behind would have fired.
    // The call to settle() does the same for a reconnect queued on the event loop.
    time.advance(1000);
    VirtualTime::settle();
    EXPECT_EQ(std::tuple(statuses, logs, messages.size()), before);
    EXPECT_EQ(sockets.size(), 1);
    EXPECT_EQ(authRejections, 0);
}

TEST_F(RealtimeLinkTest, WithoutURLTheLinkWaitsQuietly)
{
    url.reset();
    // With no URL to open, start() reports nothing and arms no timer, so the link does not poll
    // for one to appear.
    link->start();
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(logs.isEmpty());
    EXPECT_TRUE(sockets.isEmpty());
    EXPECT_EQ(time.activeTimerCount(), 0);
}

TEST_F(RealtimeLinkTest, NetworkBackReconnectsAtOnce)
{
    link->start();
    // The first report is not a return of the network, even though it says the path is up: nothing
    // is logged.
    link->networkPathChanged(true);
    EXPECT_TRUE(logs.isEmpty());
    drop();
    logs.clear();
    link->networkPathChanged(false);
    link->networkPathChanged(true);
    // The owner's onNetworkBack runs after the log line and before the new socket is opened.
    EXPECT_EQ(logs,
              (QStringList{QStringLiteral("NET_LOST mất mạng"), QStringLiteral("NET_BACK mạng có lại"),
                           QStringLiteral("(network back)")}));
    // The reconnect is queued and not made inside networkPathChanged(), so it takes settle() to
    // carry it out. The clock stands still, which rules out the pending 2-second backoff as its
    // cause.
    EXPECT_EQ(sockets.size(), 1);
    VirtualTime::settle();
    EXPECT_EQ(sockets.size(), 2);
    EXPECT_EQ(statuses.last(), Status::connecting);
}

#include "realtimelinktest.moc"

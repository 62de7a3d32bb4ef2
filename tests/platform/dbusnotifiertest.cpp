/*
 * Runs a notifier against a fake notification server on a private bus and checks the calls that
 * arrive there. A typical test posts, waits until the server has recorded the call, then awaits
 * isAuthorized() as a round trip, so that earlier replies are handled before the next step. Server
 * and notifier share one process, so the waits must run the event loop for either to make
 * progress. The server derives new ids from the number of recorded calls, which lets tests predict
 * the id a replacement must carry.
 */
#include "Platform/linux/dbusnotifier.h"
#include "privatebus.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace {
// A notification server on the private session bus of the test run. While
// `lagging`, it shows what it is sent but holds its answers back, as a busy
// server does, until `answer()`.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The arguments of one Notify call that the tests look at; the others are dropped.
    struct Call
    {
        // 0 asks for a new notification, any other value names the one to replace.
        uint replacesId;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    // In order of arrival, with held calls included. Clearing it also restarts the ids at 41.
    QList<Call> calls;
    // What GetCapabilities answers. Without "body-markup" the notifier must send bodies unescaped.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    bool lagging = false;

    void answer()
    {
        // The list is emptied as it is taken, so a held reply goes out once and a second call
        // sends nothing. `lagging` stays as it was.
        for (const auto &[bus, reply] : std::exchange(m_held, {}))
            bus.send(reply);
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        // Recorded before the signal, so a test woken by notified() finds the call in the list.
        calls.append({replacesId, summary, body, hints});
        Q_EMIT notified();
        // A replacement keeps its id. The list already holds this call, so the first new
        // notification gets 1 + 40 = 41 and a second one 42.
        const uint id = replacesId != 0 ? replacesId : uint(calls.size() + 40);
        if (lagging) {
            // Keeps Qt from sending the return value as the reply. The connection and message are
            // taken now because the D-Bus context is valid only while the slot runs.
            setDelayedReply(true);
            m_held.append({connection(), message().createReply(id)});
        }
        return id;
    }

Q_SIGNALS:
    void notified();

private:
    QList<std::pair<QDBusConnection, QDBusMessage>> m_held;
};
}

namespace {
// The server has a connection of its own, as another process would.
class NotificationServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning());
        QDBusConnection connection = m_bus.connect(QStringLiteral("server"));
        // The object goes up before the name is claimed, so a client that sees the name also finds
        // the object. Only slots are exported; notified() stays local to the tests.
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        agent = m_bus.connect(QStringLiteral("agent"));
    }

    // Declared first and so destroyed last, after the server and the agent's connection.
    PrivateBus m_bus;
    FakeNotificationServer server;
    // An unconnected placeholder, since the type has no default constructor; SetUp() replaces it.
    QDBusConnection agent{QStringLiteral("unset")};
};
}

TEST_F(NotificationServerTest, ANotificationReplacesTheLastOneWithTheSameIdentifier)
{
    Platform::DBusNotifier notifier(agent);
    EXPECT_TRUE(QCoro::waitFor(notifier.isAuthorized()));
    QSignalSpy notified(&server, &FakeNotificationServer::notified);
    // A failed ASSERT in here leaves only the lambda, not the test.
    auto post = [&](const QString &id, const QString &body) {
        notifier.post(id, QStringLiteral("Time for a break"), body);
        ASSERT_TRUE(notified.wait(20000));
        // The server answered as its slot returned; a round trip over the bus
        // lets that answer reach the notifier.
        QCoro::waitFor(notifier.isAuthorized());
    };
    post(QStringLiteral("lock-true"), QStringLiteral("first"));
    post(QStringLiteral("closed-org.example.Game"), QStringLiteral("<b>Game</b> & co"));
    post(QStringLiteral("lock-true"), QStringLiteral("second"));

    ASSERT_EQ(server.calls.size(), 3);
    EXPECT_EQ(server.calls[0].replacesId, 0u);
    EXPECT_EQ(server.calls[1].replacesId, 0u);
    EXPECT_EQ(server.calls[1].body, QStringLiteral("&lt;b&gt;Game&lt;/b&gt; &amp; co"));
    // The first post got 1 + 40 = 41, and the post under another identifier in between must not
    // change what is replaced.
    EXPECT_EQ(server.calls[2].replacesId, 41u);
    EXPECT_EQ(server.calls[2].summary, QStringLiteral("Time for a break"));
}

TEST_F(NotificationServerTest, PostsMadeWhileTheServerIsAskedWhatItReadsShowOnce)
{
    Platform::DBusNotifier notifier(agent);
    // One closing reported twice before the server has said what it reads.
    notifier.post(QStringLiteral("closed-org.example.Game"), QStringLiteral("Game"), QStringLiteral("first"));
    notifier.post(QStringLiteral("closed-org.example.Game"), QStringLiteral("Game"), QStringLiteral("second"));
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("Time for a break"), QStringLiteral("b"));
    // Waits for at least two calls, so that a surplus one fails the size check below instead of
    // running into the timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() >= 2; }, 20000));
    // The calls reach the server in order: anything sent for the first
    // identifier came before the one for the second.
    QCoro::waitFor(notifier.isAuthorized());
    ASSERT_EQ(server.calls.size(), 2);
    EXPECT_EQ(server.calls[0].body, QStringLiteral("second"));
    // The first text was never sent, so there is nothing on show to replace.
    EXPECT_EQ(server.calls[0].replacesId, 0u);
    EXPECT_EQ(server.calls[1].summary, QStringLiteral("Time for a break"));
}

TEST_F(NotificationServerTest, APostMadeBeforeTheServerAnsweredTheLastReplacesIt)
{
    Platform::DBusNotifier notifier(agent);
    server.lagging = true;
    QSignalSpy notified(&server, &FakeNotificationServer::notified);
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("t"), QStringLiteral("first"));
    ASSERT_TRUE(notified.wait(20000));
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("t"), QStringLiteral("second"));
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("t"), QStringLiteral("third"));
    // Nothing new reaches the server while it has not told the first one's id.
    QCoro::waitFor(notifier.isAuthorized());
    ASSERT_EQ(server.calls.size(), 1);

    // Switched off before the held answer is released, or the reply to the next Notify would be
    // held too.
    server.lagging = false;
    server.answer();
    ASSERT_TRUE(notified.wait(20000));
    QCoro::waitFor(notifier.isAuthorized());
    // Two calls for three posts: of those waiting for the id, only the latest is sent, and
    // "second" is skipped.
    ASSERT_EQ(server.calls.size(), 2);
    EXPECT_EQ(server.calls[1].replacesId, 41u);
    EXPECT_EQ(server.calls[1].body, QStringLiteral("third"));
}

TEST_F(NotificationServerTest, AQuietNotificationAsksTheServerToPlayNoSound)
{
    Platform::DBusNotifier notifier(agent);
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("t"), QStringLiteral("b"));
    notifier.post(QStringLiteral("miruk-5"), QStringLiteral("t"), QStringLiteral("b"), Platform::Notifier::Sound::none);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 2; }, 20000));
    // By default the hint is left out altogether, not sent as false.
    EXPECT_FALSE(server.calls[0].hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(server.calls[1].hints.value(QStringLiteral("suppress-sound")), QVariant(true));
}

TEST_F(NotificationServerTest, TheBodyIsEscapedOnlyForAServerThatReadsMarkup)
{
    for (const bool markup : {false, true}) {
        server.calls.clear();
        server.capabilities = markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                     : QStringList{QStringLiteral("body")};
        // A new notifier for each round, so that it has to ask for the changed capabilities.
        Platform::DBusNotifier notifier(agent);
        QSignalSpy notified(&server, &FakeNotificationServer::notified);
        // Both are held until the server has said what it reads, then sent in order.
        notifier.post(QStringLiteral("closed-a"), QStringLiteral("t"), QStringLiteral("Tom & Jerry"));
        notifier.post(QStringLiteral("closed-b"), QStringLiteral("t"), QStringLiteral("<i>x</i>"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 2; }, 20000));
        EXPECT_EQ(server.calls[0].body, markup ? QStringLiteral("Tom &amp; Jerry") : QStringLiteral("Tom & Jerry"));
        EXPECT_EQ(server.calls[1].body, markup ? QStringLiteral("&lt;i&gt;x&lt;/i&gt;") : QStringLiteral("<i>x</i>"));
    }
}

TEST(DBusNotifier, WithoutASessionBusNothingIsShown)
{
    const QDBusConnection none
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    Platform::DBusNotifier notifier(none);
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("t"), QStringLiteral("b"));
    // Without a bus the question must still finish, with false, and the post before it must do no
    // harm.
    EXPECT_FALSE(QCoro::waitFor(notifier.isAuthorized()));
    // Frees the connection's name, which Qt keeps for the whole process.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

#include "dbusnotifiertest.moc"

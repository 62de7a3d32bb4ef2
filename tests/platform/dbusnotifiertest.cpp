#include "Platform/linux/dbusnotifier.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// A notification server on the private session bus of the test run.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        uint replacesId;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        calls.append({replacesId, summary, body, hints});
        Q_EMIT notified();
        return replacesId != 0 ? replacesId : uint(calls.size() + 40);
    }

Q_SIGNALS:
    void notified();
};
}

TEST(DBusNotifier, ANotificationReplacesTheLastOneWithTheSameIdentifier)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // The server has a connection of its own, as another process would.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"));
    FakeNotificationServer server;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    Platform::DBusNotifier notifier(QDBusConnection::sessionBus());
    EXPECT_TRUE(QCoro::waitFor(notifier.isAuthorized()));
    QSignalSpy notified(&server, &FakeNotificationServer::notified);
    using Sound = Platform::Notifier::Sound;
    auto post = [&](const QString &id, const QString &body, Sound sound = Sound::standard) {
        notifier.post(id, QStringLiteral("Time for a break"), body, sound);
        ASSERT_TRUE(notified.wait(20000));
        QCoreApplication::processEvents(); // the server's answer reaches the notifier
    };
    post(QStringLiteral("lock-true"), QStringLiteral("first"));
    post(QStringLiteral("closed-org.example.Game"), QStringLiteral("<b>Game</b> & co"));
    post(QStringLiteral("lock-true"), QStringLiteral("second"));
    post(QStringLiteral("miruk-5"), QStringLiteral("quiet"), Sound::none);

    ASSERT_EQ(server.calls.size(), 4);
    EXPECT_EQ(server.calls[0].replacesId, 0u);
    EXPECT_EQ(server.calls[1].replacesId, 0u);
    EXPECT_EQ(server.calls[1].body, QStringLiteral("&lt;b&gt;Game&lt;/b&gt; &amp; co"));
    EXPECT_EQ(server.calls[2].replacesId, 41u);
    EXPECT_EQ(server.calls[2].summary, QStringLiteral("Time for a break"));
    EXPECT_FALSE(server.calls[2].hints.contains(QStringLiteral("suppress-sound")));
    EXPECT_EQ(server.calls[3].hints.value(QStringLiteral("suppress-sound")), QVariant(true));

    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

TEST(DBusNotifier, WithoutASessionBusNothingIsShown)
{
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    Platform::DBusNotifier notifier(none);
    notifier.post(QStringLiteral("lock-true"), QStringLiteral("t"), QStringLiteral("b"),
                  Platform::Notifier::Sound::standard);
    EXPECT_FALSE(QCoro::waitFor(notifier.isAuthorized()));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

#include "dbusnotifiertest.moc"

#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/linux/clockchangewatcher.h"
#include "Platform/linux/logindsystemevents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// logind as the events source sees it, on the test run's private bus.
class FakeLogin1 : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    int inhibitors = 0;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &, const QString &, const QString &, const QString &mode)
    {
        EXPECT_EQ(mode, QStringLiteral("delay"));
        ++inhibitors;
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        QDBusUnixFileDescriptor descriptor(pipe[0]);
        ::close(pipe[0]);
        ::close(pipe[1]);
        Q_EMIT inhibited();
        return descriptor;
    }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }

Q_SIGNALS:
    void inhibited();
};

class LogindSystemEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        m_service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login1"));
        ASSERT_TRUE(m_service.registerObject(QStringLiteral("/org/freedesktop/login1"), &m_login1,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_service.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override
    {
        m_service.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
    }

    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &args)
    {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(args);
        ASSERT_TRUE(m_service.send(message));
    }

    FakeLogin1 m_login1;
    QDBusConnection m_service{QStringLiteral("unset")};
};
}

TEST_F(LogindSystemEventsTest, SleepLockAndSessionSignalsBecomeEvents)
{
    Platform::FakeWorkspace workspace;
    Platform::VirtualTime time;
    // logind is on the system bus in real life; here both buses are the private one.
    Platform::LogindSystemEvents events(workspace, time, QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    QSignalSpy inhibited(&m_login1, &FakeLogin1::inhibited);
    QSignalSpy willSleep(&events, &Platform::SystemEvents::willSleep);
    QSignalSpy didWake(&events, &Platform::SystemEvents::didWake);
    QSignalSpy locked(&events, &Platform::SystemEvents::screenLocked);
    QSignalSpy unlocked(&events, &Platform::SystemEvents::screenUnlocked);
    QSignalSpy resigned(&events, &Platform::SystemEvents::sessionDidResignActive);
    events.start();
    ASSERT_TRUE(inhibited.wait(20000));

    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    emitSignal(QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(willSleep.wait(20000));
    emitSignal(QStringLiteral("/org/freedesktop/login1"), manager, QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(didWake.wait(20000));
    EXPECT_TRUE(inhibited.wait(20000)); // a new delay inhibitor after the wake

    // The source subscribes to its session once logind told it which one it
    // is: send the lock until it is heard.
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    for (int attempt = 0; attempt < 200 && locked.isEmpty(); ++attempt) {
        emitSignal(sessionPath, session, QStringLiteral("Lock"), {});
        locked.wait(100);
    }
    ASSERT_EQ(locked.size(), 1);
    // The lock hint that follows the same lock is no second event.
    emitSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
               {session, QVariantMap{{QStringLiteral("LockedHint"), true}, {QStringLiteral("Active"), false}},
                QStringList()});
    ASSERT_TRUE(resigned.wait(20000));
    EXPECT_EQ(locked.size(), 1);
    emitSignal(sessionPath, session, QStringLiteral("Unlock"), {});
    ASSERT_TRUE(unlocked.wait(20000));
    events.stop();
}

TEST(LogindSystemEvents, RescansForNewAppsOnlyWhileWatchingEagerly)
{
    Platform::FakeWorkspace workspace;
    Platform::VirtualTime time;
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    Platform::LogindSystemEvents events(workspace, time, none, none);
    workspace.launch({100, QStringLiteral("org.example.Old"), QStringLiteral("Old"), true, 1});
    events.start();
    QSignalSpy launched(&events, &Platform::SystemEvents::appLaunched);

    const Platform::RunningApp game{200, QStringLiteral("org.example.Game"), QStringLiteral("Game"), true, 7};
    workspace.launch(game);
    time.advance(10);
    EXPECT_EQ(launched.size(), 0); // nothing polls while the computer is free

    events.setWatchingLaunchesEagerly(true);
    time.advance(2);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].value<Platform::RunningApp>(), game);
    time.advance(2);
    EXPECT_EQ(launched.size(), 1);

    events.setWatchingLaunchesEagerly(false);
    EXPECT_EQ(time.activeTimerCount(), 0);
    events.stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(ClockChangeWatcher, StartsAndStops)
{
    // Setting the clock is not possible in a test run; the watcher must arm.
    Platform::ClockChangeWatcher watcher;
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(watcher.isStarted());
    watcher.stop();
    EXPECT_FALSE(watcher.isStarted());
}

#include "logindsystemeventstest.moc"

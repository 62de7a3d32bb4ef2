#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/linux/clockchangewatcher.h"
#include "Platform/linux/desktopprograms.h"
#include "Platform/linux/logindsystemevents.h"
#include "privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// logind as the events source sees it, on the test run's private bus. Like
// the real one, it may know no session for the agent's pid (the agent was
// started by the desktop, outside the session), nor an "auto" session (the
// caller is in no session at all), and it may answer late.
class FakeLogin1 : public QDBusVirtualObject
{
    Q_OBJECT
public:
    bool knowsPid = true;
    bool knowsAuto = true;
    int lagMs = 0;
    int inhibitors = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("Inhibit")) {
            EXPECT_EQ(message.arguments().value(3).toString(), QStringLiteral("delay"));
            ++inhibitors;
            int pipe[2];
            EXPECT_EQ(::pipe(pipe), 0);
            QDBusUnixFileDescriptor descriptor(pipe[0]);
            ::close(pipe[0]);
            ::close(pipe[1]);
            reply = message.createReply(QVariant::fromValue(descriptor));
            Q_EMIT inhibited();
        } else if (member == QLatin1String("GetSessionByPID")) {
            reply = knowsPid ? message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath)))
                             : message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                                                        QStringLiteral("PID does not belong to any known session"));
        } else if (member == QLatin1String("GetSession")) {
            reply = knowsAuto && message.arguments().value(0).toString() == QLatin1String("auto")
                ? message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath)))
                : message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                           QStringLiteral("Caller does not belong to any known session"));
        } else if (member == QLatin1String("Get") && message.path().endsWith(QLatin1String("/user/self"))
                   && message.arguments().value(1).toString() == QLatin1String("Display")) {
            QDBusArgument display;
            display.beginStructure();
            display << QStringLiteral("32") << QDBusObjectPath(sessionPath);
            display.endStructure();
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(display))));
        } else if (member == QLatin1String("GetAll") && message.path() == sessionPath) {
            reply = message.createReply(QVariant::fromValue(
                QVariantMap{{QStringLiteral("LockedHint"), false}, {QStringLiteral("Active"), true}}));
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        const bool sessionState = member == QLatin1String("GetAll");
        QTimer::singleShot(lagMs, this, [this, connection, reply, sessionState] {
            QDBusConnection(connection).send(reply);
            if (sessionState)
                Q_EMIT sessionRead();
        });
        return true;
    }

Q_SIGNALS:
    void inhibited();
    // The state of the session went to the source: it listens to it now.
    void sessionRead();
};

// A service with a connection of its own, as another process would have.
class BusService
{
public:
    BusService(PrivateBus &bus, const QString &name) : m_bus(bus.connect(name))
    {
        EXPECT_TRUE(m_bus.registerService(name));
    }
    QDBusConnection &bus() { return m_bus; }
    void emitSignal(const QString &path, const QString &interface, const QString &name, const QVariantList &args)
    {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(args);
        ASSERT_TRUE(m_bus.send(message));
    }

private:
    QDBusConnection m_bus;
};

class LogindSystemEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning());
        m_login1.emplace(m_bus, QStringLiteral("org.freedesktop.login1"));
        ASSERT_TRUE(m_login1->bus().registerVirtualObject(login1Path, &m_fake, QDBusConnection::SubPath));
        m_agent = m_bus.connect(QStringLiteral("agent"));
    }
    void TearDown() override
    {
        if (m_login1)
            m_login1->bus().unregisterObject(login1Path, QDBusConnection::UnregisterTree);
    }
    // The events source, with logind (the system bus in real life) and the
    // desktop's services on the one private bus.
    std::unique_ptr<Platform::LogindSystemEvents> makeEvents()
    {
        return std::make_unique<Platform::LogindSystemEvents>(m_workspace, m_time, m_agent, m_agent,
                                                              [this](qint64 pid) {
                                                                  m_judgedPids.append(pid);
                                                                  return m_senderIsDesktop;
                                                              });
    }

    void sessionChanged(const QVariantMap &changed)
    {
        m_login1->emitSignal(sessionPath, properties, QStringLiteral("PropertiesChanged"),
                             {sessionInterface, changed, QStringList()});
    }

    PrivateBus m_bus;
    FakeLogin1 m_fake;
    std::optional<BusService> m_login1;
    QDBusConnection m_agent{QStringLiteral("unset")};
    Platform::FakeWorkspace m_workspace;
    Platform::VirtualTime m_time;
    // What the events source asked about the senders of screen-saver signals.
    bool m_senderIsDesktop = true;
    QList<qint64> m_judgedPids;
};
}

TEST_F(LogindSystemEventsTest, SleepAndWakeHoldADelayInhibitor)
{
    const auto owned = makeEvents();
    Platform::LogindSystemEvents &events = *owned;
    QSignalSpy inhibited(&m_fake, &FakeLogin1::inhibited);
    QSignalSpy willSleep(&events, &Platform::SystemEvents::willSleep);
    QSignalSpy didWake(&events, &Platform::SystemEvents::didWake);
    events.start();
    ASSERT_TRUE(inhibited.wait(20000));

    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    m_login1->emitSignal(login1Path, manager, QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(willSleep.wait(20000));
    m_login1->emitSignal(login1Path, manager, QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(didWake.wait(20000));
    EXPECT_TRUE(inhibited.wait(20000)); // a new delay inhibitor after the wake
    events.stop();
}

TEST_F(LogindSystemEventsTest, LockAndActivityComeFromTheSessionFoundAnyWay)
{
    struct Case { const char *name; bool knowsPid; bool knowsAuto; int lagMs; };
    const Case cases[] = {
        {"started inside the session", true, true, 0},
        {"started by the desktop, outside the session", false, true, 0},
        {"outside any session, slow logind", false, false, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.knowsPid = c.knowsPid;
        m_fake.knowsAuto = c.knowsAuto;
        m_fake.lagMs = c.lagMs;
        const auto owned = makeEvents();
        Platform::LogindSystemEvents &events = *owned;
        QSignalSpy read(&m_fake, &FakeLogin1::sessionRead);
        QSignalSpy locked(&events, &Platform::SystemEvents::screenLocked);
        QSignalSpy unlocked(&events, &Platform::SystemEvents::screenUnlocked);
        QSignalSpy resigned(&events, &Platform::SystemEvents::sessionDidResignActive);
        QSignalSpy active(&events, &Platform::SystemEvents::sessionDidBecomeActive);
        events.start();
        ASSERT_TRUE(read.wait(20000));

        // A lock request the screen locker never confirms locks nothing.
        m_login1->emitSignal(sessionPath, sessionInterface, QStringLiteral("Lock"), {});
        // The state logind gave at the start is no event.
        sessionChanged({{QStringLiteral("Active"), true}});
        sessionChanged({{QStringLiteral("Active"), false}});
        ASSERT_TRUE(resigned.wait(20000));
        EXPECT_EQ(locked.size(), 0);
        EXPECT_EQ(active.size(), 0);

        sessionChanged({{QStringLiteral("LockedHint"), true}});
        ASSERT_TRUE(locked.wait(20000));
        sessionChanged({{QStringLiteral("LockedHint"), true}, {QStringLiteral("Active"), true}});
        ASSERT_TRUE(active.wait(20000));
        EXPECT_EQ(locked.size(), 1);
        m_login1->emitSignal(sessionPath, sessionInterface, QStringLiteral("Unlock"), {});
        sessionChanged({{QStringLiteral("LockedHint"), false}});
        ASSERT_TRUE(unlocked.wait(20000));
        EXPECT_EQ(unlocked.size(), 1);
        events.stop();
    }
}

TEST_F(LogindSystemEventsTest, EitherScreenSaverBlanksTheScreens)
{
    const auto owned = makeEvents();
    Platform::LogindSystemEvents &events = *owned;
    QSignalSpy inhibited(&m_fake, &FakeLogin1::inhibited);
    QSignalSpy slept(&events, &Platform::SystemEvents::screensDidSleep);
    QSignalSpy woke(&events, &Platform::SystemEvents::screensDidWake);
    BusService gnome(m_bus, QStringLiteral("org.gnome.ScreenSaver"));
    BusService freedesktop(m_bus, QStringLiteral("org.freedesktop.ScreenSaver"));
    events.start();
    ASSERT_TRUE(inhibited.wait(20000)); // subscribed to everything by now

    gnome.emitSignal(QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                     QStringLiteral("ActiveChanged"), {true});
    ASSERT_TRUE(slept.wait(20000));
    // A desktop with both services tells it twice: one event.
    freedesktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                           QStringLiteral("ActiveChanged"), {true});
    freedesktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                           QStringLiteral("ActiveChanged"), {false});
    ASSERT_TRUE(woke.wait(20000));
    EXPECT_EQ(slept.size(), 1);
    // Anyone else on the bus cannot blank them: a signal of the same
    // connection that is heard arrives after the one that is not.
    QSignalSpy didWake(&events, &Platform::SystemEvents::didWake);
    m_login1->emitSignal(QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                         QStringLiteral("ActiveChanged"), {true});
    m_login1->emitSignal(login1Path, QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(didWake.wait(20000));
    EXPECT_EQ(slept.size(), 1);
    events.stop();
}

TEST_F(LogindSystemEventsTest, OnlyTheDesktopsOwnProgramBlanksTheScreens)
{
    const auto owned = makeEvents();
    Platform::LogindSystemEvents &events = *owned;
    QSignalSpy inhibited(&m_fake, &FakeLogin1::inhibited);
    QStringList heard;
    QObject::connect(&events, &Platform::SystemEvents::screensDidSleep, [&] { heard << QStringLiteral("sleep"); });
    QObject::connect(&events, &Platform::SystemEvents::screensDidWake, [&] { heard << QStringLiteral("wake"); });
    // A program of the child's that took the name the desktop left free.
    BusService impostor(m_bus, QStringLiteral("org.freedesktop.ScreenSaver"));
    BusService desktop(m_bus, QStringLiteral("org.gnome.ScreenSaver"));
    events.start();
    ASSERT_TRUE(inhibited.wait(20000));

    m_senderIsDesktop = false;
    impostor.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), {true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_judgedPids.size() == 1; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.isEmpty());

    // The desktop's own program is heard, in the order it spoke, while it
    // is being judged too.
    m_senderIsDesktop = true;
    for (const bool active : {true, false}) {
        desktop.emitSignal(QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
                           QStringLiteral("ActiveChanged"), {active});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 20000));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("sleep"), QStringLiteral("wake")}));
    // Each connection is judged once, by the process behind it.
    EXPECT_EQ(m_judgedPids, (QList<qint64>{::getpid(), ::getpid()}));
    events.stop();
}

TEST(DesktopPrograms, AreTheDesktopsComponentsRunFromSystemFiles)
{
    // A file system of the test's own: its files belong to the administrator
    // (the test's user), and the child is another user.
    QTemporaryDir root;
    const uid_t child = 65534;
    const Platform::DesktopPrograms programs(Platform::ProgramFiles(root.path(), child));
    struct Case { const char *name; const char *path; bool childMayChange; bool desktop; };
    const Case cases[] = {
        {"the desktop's shell", "/usr/bin/gnome-shell", false, true},
        {"an interpreter running the child's script", "/usr/bin/python3", false, false},
        {"a copy the child may change, with the shell's name", "/home/lan/gnome-shell", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = root.path() + QLatin1String(c.path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), file));
        if (c.childMayChange) {
            ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOther));
        }
        QProcess process;
        process.start(file, {QStringLiteral("60")});
        ASSERT_TRUE(process.waitForStarted(20000));
        EXPECT_EQ(programs.runs(process.processId()), c.desktop);
        process.kill();
        process.waitForFinished(20000);
    }
    EXPECT_FALSE(programs.runs(0));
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
    // A process listed as two apps (its own and one it claims to be) is
    // launched once as each.
    workspace.launch({300, QStringLiteral("org.example.Launcher"), QStringLiteral("Launcher"), true, 9});
    workspace.launch({300, QStringLiteral("org.example.Claimed"), QStringLiteral("Claimed"), false, 9});
    time.advance(2);
    time.advance(2);
    EXPECT_EQ(launched.size(), 3);

    events.setWatchingLaunchesEagerly(false);
    EXPECT_EQ(time.activeTimerCount(), 0);
    events.stop();
    // Asked for before the start, it begins with the start.
    events.setWatchingLaunchesEagerly(true);
    EXPECT_EQ(time.activeTimerCount(), 0);
    events.start();
    EXPECT_EQ(time.activeTimerCount(), 1);
    events.stop();
    EXPECT_EQ(time.activeTimerCount(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST(ClockChangeWatcher, TellsOnceWhenTheZoneLinkIsReplaced)
{
    // Setting the clock is not possible in a test run; changing the zone is,
    // in a folder of our own.
    QTemporaryDir etc;
    const QString zone = etc.filePath(QStringLiteral("localtime"));
    const auto replaceLink = [&](const char *target) {
        // As `ln -sf` and timedatectl do: a new link renamed over the old one.
        const QString next = etc.filePath(QStringLiteral("localtime.new"));
        ASSERT_TRUE(QFile::link(QString::fromLatin1(target), next));
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(zone).constData()), 0);
    };
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/zoneinfo/Europe/Paris"), zone));
    Platform::ClockChangeWatcher watcher(zone);
    QSignalSpy changed(&watcher, &Platform::ClockChangeWatcher::changed);
    ASSERT_TRUE(watcher.start());

    replaceLink("/usr/share/zoneinfo/Asia/Ho_Chi_Minh");
    ASSERT_TRUE(changed.wait(20000));
    // Another file of the folder changes, then the zone once more.
    QFile other(etc.filePath(QStringLiteral("hostname")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("laptop\n");
    other.close();
    replaceLink("/usr/share/zoneinfo/Europe/Paris");
    ASSERT_TRUE(changed.wait(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 2);

    watcher.stop();
    EXPECT_FALSE(watcher.isStarted());
}

#include "logindsystemeventstest.moc"

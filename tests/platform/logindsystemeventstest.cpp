#include "Platform/linux/logindsystemevents.h"
#include "Platform/fake/fakeworkspace.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/linux/clockchangewatcher.h"
#include "Platform/linux/desktopprograms.h"
#include "privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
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
    // The session every way names.
    QString session = sessionPath;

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
            reply = knowsPid ? message.createReply(QVariant::fromValue(QDBusObjectPath(session)))
                             : message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                                                        QStringLiteral("PID does not belong to any known session"));
        } else if (member == QLatin1String("GetSession")) {
            reply = knowsAuto && message.arguments().value(0).toString() == QLatin1String("auto")
                ? message.createReply(QVariant::fromValue(QDBusObjectPath(session)))
                : message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                                           QStringLiteral("Caller does not belong to any known session"));
        } else if (member == QLatin1String("Get") && message.path().endsWith(QLatin1String("/user/self"))
                   && message.arguments().value(1).toString() == QLatin1String("Display")) {
            QDBusArgument display;
            display.beginStructure();
            display << QStringLiteral("32") << QDBusObjectPath(session);
            display.endStructure();
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(display))));
        } else if (member == QLatin1String("GetAll") && message.path() == session) {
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
    BusService(PrivateBus &bus, const QString &name)
        : m_bus(bus.connect(name))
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
    // Waits until `client` has handled every signal sent so far: the service
    // answers a call after what it sent before, and the client handles both
    // in the order they came.
    void reached(const QDBusConnection &client, const QString &name)
    {
        QDBusPendingCallWatcher ping(client.asyncCall(QDBusMessage::createMethodCall(
            name, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
        QSignalSpy answered(&ping, &QDBusPendingCallWatcher::finished);
        ASSERT_TRUE(answered.wait(20000));
    }

private:
    QDBusConnection m_bus;
};

// The systemd user manager: it sends unit signals only while someone has
// subscribed, and forgets its subscribers when it restarts. It tells which
// unit a process runs in, the unit's files and, for a service, its main
// process (a scope has none).
class FakeUserManager : public QDBusVirtualObject
{
    Q_OBJECT
public:
    struct Unit
    {
        QString name;
        quint32 mainPid = 0;
        QString fragmentPath;
        QStringList dropIns = {};
    };
    // The unit of each process, by pid.
    QHash<quint32, Unit> units;

    explicit FakeUserManager(PrivateBus &bus)
        : m_service(bus, systemd1)
    {
        EXPECT_TRUE(m_service.bus().registerVirtualObject(systemd1Path, this, QDBusConnection::SubPath));
    }
    ~FakeUserManager() override
    {
        m_service.bus().unregisterObject(systemd1Path);
        // The connection ends as the process's would: its name goes with it.
        QDBusConnection::disconnectFromBus(systemd1);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const auto unit = std::find_if(units.cbegin(), units.cend(),
                                       [&](const Unit &known) { return unitPath(known.name) == message.path(); });
        QDBusMessage reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        if (member == QLatin1String("Subscribe")) {
            m_subscribed = true;
            reply = message.createReply();
            Q_EMIT subscribed();
        } else if (member == QLatin1String("GetUnitByPID")) {
            const auto found = units.constFind(message.arguments().value(0).toUInt());
            reply = found == units.cend()
                ? message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoUnitForPID"), member)
                : message.createReply(QVariant::fromValue(QDBusObjectPath(unitPath(found->name))));
        } else if (unit != units.cend() && member == QLatin1String("Get")
                   && message.arguments().value(0) == QStringLiteral("org.freedesktop.systemd1.Service")
                   && !unit->name.endsWith(QLatin1String(".scope"))) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(unit->mainPid)));
        } else if (unit != units.cend() && member == QLatin1String("GetAll")
                   && message.arguments().value(0) == QStringLiteral("org.freedesktop.systemd1.Unit")) {
            reply = message.createReply(QVariant::fromValue(QVariantMap{
                {QStringLiteral("FragmentPath"), unit->fragmentPath},
                {QStringLiteral("DropInPaths"), unit->dropIns},
            }));
        }
        QDBusConnection(connection).send(reply);
        return true;
    }
    // A new unit, told once it has been handled by `client`.
    void unitNew(const QString &unit, const QDBusConnection &client)
    {
        if (m_subscribed) {
            m_service.emitSignal(systemd1Path, QStringLiteral("org.freedesktop.systemd1.Manager"),
                                 QStringLiteral("UnitNew"),
                                 {unit, QVariant::fromValue(QDBusObjectPath(unitPath(unit)))});
        }
        m_service.reached(client, systemd1);
    }

    // The manager's object for a unit: each byte but letters and digits as
    // _ and its hex code ("app-x.scope" is .../unit/app_2dx_2escope).
    static QString unitPath(const QString &unit)
    {
        QString label;
        const QByteArray bytes = unit.toUtf8();
        for (const char byte : bytes) {
            if (QChar::isLetterOrNumber(uchar(byte)) && uchar(byte) < 0x80)
                label += QLatin1Char(byte);
            else
                label += QStringLiteral("_%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
        }
        return systemd1Path + QStringLiteral("/unit/") + label;
    }

    static inline const QString systemd1 = QStringLiteral("org.freedesktop.systemd1");
    static inline const QString systemd1Path = QStringLiteral("/org/freedesktop/systemd1");

Q_SIGNALS:
    void subscribed();

private:
    BusService m_service;
    bool m_subscribed = false;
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
        return std::make_unique<Platform::LogindSystemEvents>(
            m_workspace, m_time, m_agent, m_agent,
            [this](qint64 pid) {
                m_judgedPids.append(pid);
                return m_senderIsDesktop;
            },
            [](const QString &path) { return path.startsWith(QLatin1String("/usr/lib/systemd/user/")); });
    }

    void sessionChanged(const QVariantMap &changed, const QString &path = sessionPath)
    {
        m_login1->emitSignal(path, properties, QStringLiteral("PropertiesChanged"),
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
    struct Case
    {
        const char *name;
        bool knowsPid;
        bool knowsAuto;
        int lagMs;
    };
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

        // The session's owner may set the hint; without the desktop's
        // screen saver it locks nothing.
        sessionChanged({{QStringLiteral("LockedHint"), true}, {QStringLiteral("Active"), true}});
        ASSERT_TRUE(active.wait(20000));
        m_login1->emitSignal(sessionPath, sessionInterface, QStringLiteral("Unlock"), {});
        sessionChanged({{QStringLiteral("LockedHint"), false}});
        // A property of another type tells nothing.
        sessionChanged({{QStringLiteral("Active"), QStringLiteral("false")}});
        sessionChanged({{QStringLiteral("Active"), false}});
        ASSERT_TRUE(resigned.wait(20000));
        EXPECT_EQ(resigned.size(), 2);
        EXPECT_EQ(locked.size(), 0);
        EXPECT_EQ(unlocked.size(), 0);
        events.stop();
    }
}

TEST_F(LogindSystemEventsTest, AStoppedSourceTellsNothingAndARestartHearsOnlyTheSessionItFound)
{
    const auto owned = makeEvents();
    Platform::LogindSystemEvents &events = *owned;
    QSignalSpy read(&m_fake, &FakeLogin1::sessionRead);
    QSignalSpy willSleep(&events, &Platform::SystemEvents::willSleep);
    QSignalSpy resigned(&events, &Platform::SystemEvents::sessionDidResignActive);
    events.start();
    ASSERT_TRUE(read.wait(20000));
    events.stop();

    m_login1->emitSignal(login1Path, QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), {true});
    sessionChanged({{QStringLiteral("Active"), false}});
    m_login1->reached(m_agent, QStringLiteral("org.freedesktop.login1"));
    EXPECT_EQ(willSleep.size(), 0);
    EXPECT_EQ(resigned.size(), 0);

    // Started again, logind names another session: the one before is not
    // heard any more.
    const QString otherSession = QStringLiteral("/org/freedesktop/login1/session/_37");
    m_fake.session = otherSession;
    events.start();
    ASSERT_TRUE(read.wait(20000));
    sessionChanged({{QStringLiteral("Active"), false}});
    sessionChanged({{QStringLiteral("LockedHint"), false}, {QStringLiteral("Active"), false}}, otherSession);
    ASSERT_TRUE(resigned.wait(20000));
    m_login1->reached(m_agent, QStringLiteral("org.freedesktop.login1"));
    EXPECT_EQ(resigned.size(), 1);
    events.stop();
}

TEST_F(LogindSystemEventsTest, AnAppsNewUnitIsHeardWithoutWatchingEagerly)
{
    // Made before anything in this process used an object path: the source
    // must be able to take the signal's path argument on its own.
    const auto owned = makeEvents();
    Platform::LogindSystemEvents &events = *owned;
    QSignalSpy launched(&events, &Platform::SystemEvents::appLaunched);
    std::optional<FakeUserManager> manager;
    manager.emplace(m_bus);
    QSignalSpy subscribed(&*manager, &FakeUserManager::subscribed);
    events.start();
    ASSERT_TRUE(subscribed.wait(20000));

    // A unit that is no app's, or the same signal from anyone else on the
    // bus, starts no rescan.
    const Platform::RunningApp game{200, QStringLiteral("org.example.Game"), QStringLiteral("Game"), true, 7};
    m_workspace.launch(game);
    manager->unitNew(QStringLiteral("session-3.scope"), m_agent);
    m_login1->emitSignal(FakeUserManager::systemd1Path, QStringLiteral("org.freedesktop.systemd1.Manager"),
                         QStringLiteral("UnitNew"),
                         {QStringLiteral("app-game-41.scope"), QVariant::fromValue(QDBusObjectPath(login1Path))});
    m_login1->reached(m_agent, QStringLiteral("org.freedesktop.login1"));
    m_time.advance(10);
    EXPECT_EQ(launched.size(), 0);

    manager->unitNew(QStringLiteral("app-game-42.scope"), m_agent);
    m_time.advance(1);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].value<Platform::RunningApp>(), game);

    // The user manager restarts, forgetting its subscribers: the source
    // subscribes again and hears the new manager's units.
    manager.reset();
    manager.emplace(m_bus);
    QSignalSpy subscribedAgain(&*manager, &FakeUserManager::subscribed);
    ASSERT_TRUE(subscribedAgain.wait(20000));
    // The unit comes first; its processes a moment later.
    manager->unitNew(QStringLiteral("app-editor-43.service"), m_agent);
    const Platform::RunningApp editor{300, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), true, 9};
    m_workspace.launch(editor);
    m_time.advance(1);
    ASSERT_EQ(launched.size(), 2);
    EXPECT_EQ(launched[1][0].value<Platform::RunningApp>(), editor);

    // Stopped, a new unit is no launch.
    events.stop();
    m_workspace.launch({400, QStringLiteral("org.example.Late"), QStringLiteral("Late"), true, 11});
    manager->unitNew(QStringLiteral("app-late-44.scope"), m_agent);
    m_time.advance(10);
    EXPECT_EQ(launched.size(), 2);
}

TEST_F(LogindSystemEventsTest, EitherScreenSaverBlanksTheScreens)
{
    // The desktop's shell, which the user's manager started, owns both names.
    FakeUserManager manager(m_bus);
    manager.units.insert(quint32(::getpid()),
                         {QStringLiteral("org.gnome.Shell@wayland.service"), quint32(::getpid()),
                          QStringLiteral("/usr/lib/systemd/user/org.gnome.Shell@.service")});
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
    freedesktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                           QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), {true});
    freedesktop.emitSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                           QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), {false});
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

// A program that takes a screen saver's name on the test's bus
// (screen_saver_test_app): the child's own, or a copy of it in the test's
// system folder named as the desktop's screen saver.
class NameTaker
{
public:
    NameTaker(const QString &program, const PrivateBus &bus, const QString &name)
    {
        m_process.start(program, {bus.address(), name});
        EXPECT_EQ(nextLine(), "owned");
    }
    ~NameTaker()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished(20000);
    }
    qint64 pid() const { return m_process.processId(); }
    // Its next line. It blocks the test's event loop: what the program does
    // meanwhile reaches the events source only afterwards.
    QByteArray nextLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000))
                return {};
        }
        return m_process.readLine().trimmed();
    }
    void say(bool active)
    {
        m_process.write(active ? "active true\n" : "active false\n");
        EXPECT_EQ(nextLine(), "said");
    }
    // Runs `program` in its place, its bus connection kept.
    void exec(const QString &program)
    {
        m_process.write("exec " + QFile::encodeName(program) + " idle\n");
        EXPECT_EQ(nextLine(), "idle");
    }

private:
    QProcess m_process;
};

// The screen saver's names taken by real processes, judged as the agent
// judges them: the desktop's screen saver is a system program of the
// test's own root (the test's user is the administrator, the child another),
// and the user's manager runs the session's service from a unit file there.
class ScreenSaverNamesTest : public LogindSystemEventsTest
{
protected:
    void SetUp() override
    {
        LogindSystemEventsTest::SetUp();
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("usr/bin")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SCREEN_SAVER_TEST_APP), m_desktopsSaver));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("usr/lib/systemd/user")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("home/lan/.config/systemd/user")));
        for (const QString &file : {m_sessionsUnit, m_childsUnit, m_childsDropIn}) {
            QFile unit(file);
            ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        }
        for (const QString &file : {m_childsUnit, m_childsDropIn})
            ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOther));
        m_manager.emplace(m_bus);
    }
    std::unique_ptr<Platform::LogindSystemEvents> makeEvents()
    {
        return std::make_unique<Platform::LogindSystemEvents>(
            m_workspace, m_time, m_agent, m_agent,
            [this](qint64 pid) {
                m_judgedPids.append(pid);
                return m_programs.runs(pid);
            },
            [this](const QString &path) { return m_files.isSystemProgram(m_files.withoutRoot(path), path); });
    }
    // Started events, subscribed to everything, whose screens' sleep and
    // wake land in `heard`.
    std::unique_ptr<Platform::LogindSystemEvents> startHearing(QStringList &heard)
    {
        auto events = makeEvents();
        QSignalSpy inhibited(&m_fake, &FakeLogin1::inhibited);
        QObject::connect(events.get(), &Platform::SystemEvents::screensDidSleep,
                         [&heard] { heard << QStringLiteral("sleep"); });
        QObject::connect(events.get(), &Platform::SystemEvents::screensDidWake,
                         [&heard] { heard << QStringLiteral("wake"); });
        events->start();
        EXPECT_TRUE(inhibited.wait(20000));
        return events;
    }
    // The process is the main process of a service of the session's, an
    // instance of its own.
    void startedBySession(qint64 pid)
    {
        m_manager->units.insert(quint32(pid),
                                {QStringLiteral("desktop-saver@%1.service").arg(pid), quint32(pid), m_sessionsUnit});
    }

    QTemporaryDir m_root;
    const Platform::ProgramFiles m_files{m_root.path(), 65534};
    const Platform::DesktopPrograms m_programs{m_files};
    const QString m_sessionsService = QStringLiteral("gnome-screensaver.service");
    const QString m_sessionsUnit = m_root.filePath(QStringLiteral("usr/lib/systemd/user/gnome-screensaver.service"));
    const QString m_childsUnit = m_root.filePath(QStringLiteral("home/lan/.config/systemd/user/saver.service"));
    const QString m_childsDropIn = m_root.filePath(QStringLiteral("home/lan/.config/systemd/user/override.conf"));
    std::optional<FakeUserManager> m_manager;
    const QString m_desktopsSaver = m_root.filePath(QStringLiteral("usr/bin/gnome-screensaver"));
    const QString m_childsProgram = QStringLiteral(SCREEN_SAVER_TEST_APP);
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
};

TEST_F(ScreenSaverNamesTest, OnlyTheDesktopsProgramAsItWasWhenItTookTheNameBlanksTheScreens)
{
    QStringList heard;
    const auto owned = startHearing(heard);
    Platform::LogindSystemEvents &events = *owned;

    // A program of the child's takes the name the desktop left free, says
    // the screens sleep and turns into the desktop's screen saver.
    NameTaker child(m_childsProgram, m_bus, freedesktop);
    startedBySession(child.pid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_judgedPids.contains(child.pid()); }, 20000));
    child.say(true);
    child.exec(m_desktopsSaver);
    ASSERT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(child.pid())).symLinkTarget(), m_desktopsSaver);

    // The desktop's own is heard, in the order it spoke, from the name
    // it took; the child's signal came before it and was not.
    NameTaker desktop(m_desktopsSaver, m_bus, gnome);
    startedBySession(desktop.pid());
    desktop.say(false);
    desktop.say(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 20000));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("wake"), QStringLiteral("sleep")}));
    // Each connection was judged once, when it took its name.
    EXPECT_EQ(m_judgedPids, (QList<qint64>{child.pid(), desktop.pid()}));
    events.stop();
}

// What each connection's process is to the user's manager decides whether
// it speaks for the desktop: each case's process runs the desktop's screen
// saver and says the screens are off; then the desktop's own says they are
// on, which is heard after whatever the first was heard to say.
TEST_F(ScreenSaverNamesTest, OnlyTheMainProcessOfAServiceTheSystemDefinesSpeaksForTheDesktop)
{
    using Unit = FakeUserManager::Unit;
    struct Case
    {
        const char *name;
        std::function<std::optional<Unit>(quint32 pid)> unit;
        bool heard;
    };
    const Case cases[] = {
        {"the main process of the session's service",
         [&](quint32 pid) {
             return Unit{m_sessionsService, pid, m_sessionsUnit};
         },
         true},
        {"a process moved into the session's service",
         [&](quint32) {
             return Unit{m_sessionsService, quint32(::getpid()), m_sessionsUnit};
         },
         false},
        {"a scope the child made",
         [&](quint32) {
             return Unit{QStringLiteral("run-r4f2.scope"), 0, {}};
         },
         false},
        {"a service the child wrote",
         [&](quint32 pid) {
             return Unit{QStringLiteral("saver.service"), pid, m_childsUnit};
         },
         false},
        {"the session's service with a drop-in of the child's",
         [&](quint32 pid) {
             return Unit{m_sessionsService, pid, m_sessionsUnit, {m_childsDropIn}};
         },
         false},
        {"a process the manager does not know", [](quint32) { return std::optional<Unit>(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_manager->units.clear();
        QStringList heard;
        const auto owned = startHearing(heard);
        Platform::LogindSystemEvents &events = *owned;

        NameTaker subject(m_desktopsSaver, m_bus, freedesktop);
        if (const std::optional<Unit> unit = c.unit(quint32(subject.pid())))
            m_manager->units.insert(quint32(subject.pid()), *unit);
        subject.say(true);
        NameTaker desktop(m_desktopsSaver, m_bus, gnome);
        startedBySession(desktop.pid());
        desktop.say(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard.contains(QStringLiteral("wake")); }, 20000));
        const QStringList expected = c.heard ? QStringList{QStringLiteral("sleep"), QStringLiteral("wake")}
                                             : QStringList{QStringLiteral("wake")};
        EXPECT_EQ(heard, expected);
        events.stop();
    }
}

// A script of the child's connects, forks, runs the desktop's screen saver
// in the connecting process and takes the name from the forked one over the
// inherited connection: the bus names the screen saver's process, which the
// session did not start, and nothing the connection says is heard.
TEST_F(ScreenSaverNamesTest, AConnectionHandedOnByAForkSpeaksForNoOne)
{
    QStringList heard;
    const auto owned = startHearing(heard);
    Platform::LogindSystemEvents &events = *owned;

    QProcess script;
    script.start(m_childsProgram, {QStringLiteral("fork"), m_bus.address(), freedesktop, m_desktopsSaver});
    QByteArrayList lines;
    while (lines.size() < 2 && (script.canReadLine() || script.waitForReadyRead(20000))) {
        while (script.canReadLine())
            lines << script.readLine().trimmed();
    }
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines, (QByteArrayList{"idle", "said"}));
    const qint64 connecting = script.processId();
    ASSERT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(connecting)).symLinkTarget(), m_desktopsSaver);
    // The script runs in a scope of the terminal it was started from.
    m_manager->units.insert(quint32(connecting), {QStringLiteral("vte-spawn-1f0c.scope"), 0, {}});

    NameTaker desktop(m_desktopsSaver, m_bus, gnome);
    startedBySession(desktop.pid());
    desktop.say(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.contains(QStringLiteral("wake")); }, 20000));
    EXPECT_EQ(heard, QStringList{QStringLiteral("wake")});
    // The bus named the connecting process, which runs a desktop component.
    EXPECT_TRUE(m_judgedPids.contains(connecting));
    EXPECT_TRUE(m_programs.runs(connecting));
    events.stop();
    script.closeWriteChannel();
    ASSERT_TRUE(script.waitForFinished(20000));
}

TEST_F(ScreenSaverNamesTest, TheLockHintCountsOnlyWhileTheDesktopsScreenSaverAgrees)
{
    const auto owned = makeEvents();
    Platform::LogindSystemEvents &events = *owned;
    QSignalSpy read(&m_fake, &FakeLogin1::sessionRead);
    QSignalSpy locked(&events, &Platform::SystemEvents::screenLocked);
    QSignalSpy unlocked(&events, &Platform::SystemEvents::screenUnlocked);
    QSignalSpy slept(&events, &Platform::SystemEvents::screensDidSleep);
    QSignalSpy activity(&events, &Platform::SystemEvents::sessionDidResignActive);
    // What logind signals later arrives after all a program said before.
    int barriers = 0;
    const auto settle = [&] {
        sessionChanged({{QStringLiteral("Active"), true}});
        sessionChanged({{QStringLiteral("Active"), false}});
        ++barriers;
        ASSERT_TRUE(QTest::qWaitFor([&] { return activity.size() == barriers; }, 20000));
    };
    NameTaker child(m_childsProgram, m_bus, freedesktop);
    events.start();
    ASSERT_TRUE(read.wait(20000));

    sessionChanged({{QStringLiteral("LockedHint"), true}});
    child.say(true);
    settle();
    EXPECT_EQ(locked.size(), 0);
    EXPECT_EQ(slept.size(), 0);

    NameTaker desktop(m_desktopsSaver, m_bus, gnome);
    startedBySession(desktop.pid());
    desktop.say(true);
    ASSERT_TRUE(locked.wait(20000));
    EXPECT_EQ(slept.size(), 1);
    sessionChanged({{QStringLiteral("LockedHint"), false}});
    ASSERT_TRUE(unlocked.wait(20000));
    // The hint again while the screen saver is still on, then the screen
    // saver ends: locked and unlocked again.
    sessionChanged({{QStringLiteral("LockedHint"), true}});
    ASSERT_TRUE(locked.wait(20000));
    desktop.say(false);
    ASSERT_TRUE(unlocked.wait(20000));
    // The hint alone once more.
    sessionChanged({{QStringLiteral("LockedHint"), false}});
    sessionChanged({{QStringLiteral("LockedHint"), true}});
    settle();
    EXPECT_EQ(locked.size(), 2);
    EXPECT_EQ(unlocked.size(), 2);
    events.stop();
}

TEST(DesktopPrograms, AreTheDesktopsComponentsRunFromSystemFiles)
{
    // A file system of the test's own: its files belong to the administrator
    // (the test's user), and the child is another user.
    QTemporaryDir root;
    const uid_t child = 65534;
    const Platform::DesktopPrograms programs(Platform::ProgramFiles(root.path(), child));
    struct Case
    {
        const char *name;
        const char *path;
        bool childMayChange;
        bool desktop;
    };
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
    const QDBusConnection none
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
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

/*
 * Checks how the agent is set to start at login and how a running one is stopped. The first tests
 * compare the text of unit files and desktop entries, whose escaping rules differ, and let systemd
 * judge the units where it can. The registration test runs the same calls twice, first with no
 * service manager on the bus and then with FakeServiceManager there, to see the switch from
 * autostart entries to a unit. The stop test supplies the control group text and a scripted tool
 * runner, then looks at the commands run and at the diagnostic log.
 */
#include "Platform/linux/systemdlaunchagent.h"
#include "Platform/fake/faketoolrunner.h"
#include "base/diag.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The user's service manager on the private session bus of the test run:
// remembers which unit files are enabled.
class FakeServiceManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    // GetUnitFileState answers from this list. Enabling a file twice leaves it here twice, which
    // is why DisableUnitFiles removes all copies.
    QStringList enabled;
    // Holds the changing calls in order of arrival. GetUnitFileState is left out, so status
    // queries do not disturb the exact comparison in the test.
    QStringList calls;
    bool refuseEnable = false;

public Q_SLOTS:
    // The slots bear the D-Bus method names exactly, since ExportAllSlots publishes them under
    // their C++ names, in the interface given by the class info.
    void Reload() { calls.append(QStringLiteral("Reload")); }
    bool EnableUnitFiles(const QStringList &files, bool runtime, bool force)
    {
        calls.append(QStringLiteral("EnableUnitFiles:%1:%2:%3")
                         .arg(files.join(u','), runtime ? u"1" : u"0", force ? u"1" : u"0"));
        if (refuseEnable) {
            // Once an error reply is sent, Qt D-Bus ignores the slot's return value, so the caller
            // gets just the error.
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), QStringLiteral("denied"));
            return false;
        }
        enabled.append(files);
        return true;
    }
    void DisableUnitFiles(const QStringList &files, bool)
    {
        calls.append(QStringLiteral("DisableUnitFiles"));
        for (const QString &file : files)
            enabled.removeAll(file);
    }
    QString GetUnitFileState(const QString &file)
    {
        return enabled.contains(file) ? QStringLiteral("enabled") : QStringLiteral("disabled");
    }
};

// Also the stem of the unit's file name: the tests expect label + ".service" in the manager's
// calls and in systemctl's arguments.
const QString label = QStringLiteral("com.carmadel.mac.agent");

// The values are positional, so they must follow the order of Setup's fields. The space in the
// executable's path means that the registration test needs quoting as well. Tests call setup({})
// just to get this same path for their expected text.
Platform::SystemdLaunchAgent::Setup setup(const QString &configHome, const QString &controlGroupFile = {})
{
    return {configHome,
            label,
            QStringLiteral("com.carmadel.mac"),
            QStringLiteral("/opt/car madel/bin/carmadel"),
            QStringLiteral("--launched-at-login"),
            controlGroupFile};
}

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(SystemdLaunchAgent, TheUnitRestartsTheAgentAndWatchesIt)
{
    // The whole text is compared, so order and blank lines count. Restart=always brings the agent
    // back 2 seconds after it ends, even after a clean exit, while a stop through systemctl is not
    // followed by a restart. Type=notify makes systemd wait for the agent's ready message, and
    // with WatchdogSec=10 an agent that sends no keep-alive for 10 seconds is killed and started
    // again.
    EXPECT_EQ(Platform::SystemdLaunchAgent::agentUnit(label, QStringLiteral("/opt/carmadel/bin/carmadel")),
              QStringLiteral("[Unit]\n"
                             "Description=Carmadel\n"
                             "PartOf=graphical-session.target\n"
                             "After=graphical-session.target\n"
                             "\n"
                             "[Service]\n"
                             "Type=notify\n"
                             "Environment=XPC_SERVICE_NAME=com.carmadel.mac.agent\n"
                             "ExecStart=\"/opt/carmadel/bin/carmadel\" --background\n"
                             "Restart=always\n"
                             "RestartSec=2\n"
                             "WatchdogSec=10\n"
                             "WatchdogSignal=SIGKILL\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=graphical-session.target\n"));
}

// The install folder's name, and the command that runs <root>/<folder>/carmadel.
struct InstallPathCase
{
    QString folder;
    QString command;
};

// systemd expands % in the whole line, so it is doubled in each row. A $ stays single in the
// program's own path, where systemd replaces no variables, but is doubled in the last row, where
// the path is an argument of env. There the quotes and the backslash get a backslash too: a\b
// becomes a\\b.
const InstallPathCase installPathCases[] = {
    {QStringLiteral("car madel"), QStringLiteral("\"<root>/car madel/carmadel\"")},
    {QStringLiteral("100%"), QStringLiteral("\"<root>/100%%/carmadel\"")},
    {QStringLiteral("$HOME"), QStringLiteral("\"<root>/$HOME/carmadel\"")},
    {QStringLiteral("${x} 5% off"), QStringLiteral("\"<root>/${x} 5%% off/carmadel\"")},
    // systemd takes no quote or backslash in a program's path.
    {QStringLiteral("Lan's $x \"a\\b\" 5%"),
     QStringLiteral("/usr/bin/env \"<root>/Lan's $$x \\\"a\\\\b\\\" 5%%/carmadel\"")},
};

// Returns the first such line with its "ExecStart=" prefix, or a null string if there is none,
// which then fails the comparison.
QString execStart(const QString &unit)
{
    const QStringList lines = unit.split(u'\n');
    const auto line
        = std::find_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(u"ExecStart="); });
    return line == lines.end() ? QString() : *line;
}

TEST(SystemdLaunchAgent, TheUnitRunsTheAgentFromAnyInstallPath)
{
    for (const InstallPathCase &c : installPathCases) {
        // Nothing in this root needs escaping, so differences can only come from the folder. For
        // "100%" the expected line is ExecStart="/opt/x/100%%/carmadel" --background.
        const QString root = QStringLiteral("/opt/x");
        const QString executable = root + u'/' + c.folder + QStringLiteral("/carmadel");
        EXPECT_EQ(execStart(Platform::SystemdLaunchAgent::agentUnit(label, executable)),
                  QStringLiteral("ExecStart=") + QString(c.command).replace(QStringLiteral("<root>"), root)
                      + QStringLiteral(" --background"))
            << c.folder.toStdString();
    }
}

// systemd's own reading of the unit, where systemd-analyze is installed: it
// refuses a unit whose program does not exist or is not executable.
TEST(SystemdLaunchAgent, SystemdAcceptsTheUnitForAnyInstallPath)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkdir(runtime));
    // Mode 0700, as the XDG rules ask of a runtime folder: access for its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const InstallPathCase &c : installPathCases) {
        const QString folder = root.filePath(QStringLiteral("install/") + c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString executable = folder + QStringLiteral("/carmadel");
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), executable));
        const QString unitFile = root.filePath(label + QStringLiteral(".service"));
        QFile::remove(unitFile);
        QFile file(unitFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Platform::SystemdLaunchAgent::agentUnit(label, executable).toUtf8());
        // Closing writes out the buffer; systemd-analyze is another process and could otherwise
        // read an incomplete unit.
        file.close();

        QProcess verify;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        verify.setProcessEnvironment(environment);
        // Messages on standard error have to be in the output too, for the check on the unit's
        // name below.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {QStringLiteral("--user"), QStringLiteral("verify"), unitFile});
        ASSERT_TRUE(verify.waitForFinished(30'000));
        const QString output = QString::fromUtf8(verify.readAll());
        EXPECT_EQ(verify.exitCode(), 0) << c.folder.toStdString() << ": " << output.toStdString();
        // An exit code of 0 does not rule out warnings, so a message that names this unit fails
        // the case as well. Messages about other units on the machine do not count.
        EXPECT_FALSE(output.contains(label)) << c.folder.toStdString() << ": " << output.toStdString();
    }
}

TEST(SystemdLaunchAgent, AutostartEntries)
{
    // The import comes before the start because a service takes its environment from the user
    // manager, not from the shell that asks for it; the other way round the agent could start
    // without the display variables.
    EXPECT_EQ(Platform::SystemdLaunchAgent::unitStarterEntry(label + QStringLiteral(".service")),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Carmadel\n"
                             "Exec=sh -c \"systemctl --user import-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY; "
                             "exec systemctl --user --no-block start com.carmadel.mac.agent.service\"\n"
                             "NoDisplay=true\n"
                             "X-GNOME-Autostart-enabled=true\n"));
    // No unit is involved here, so env sets the XPC_SERVICE_NAME that the unit sets with
    // Environment=. Desktop entries escape twice: quoting in Exec turns $ into \$, and the rules
    // for string values double that backslash, giving \\$.
    EXPECT_EQ(
        Platform::SystemdLaunchAgent::agentAutostartEntry(label, QStringLiteral("/opt/a $b/carmadel")),
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Carmadel\n"
                       "Exec=env XPC_SERVICE_NAME=com.carmadel.mac.agent \"/opt/a \\\\$b/carmadel\" --background\n"
                       "NoDisplay=true\n"
                       "X-GNOME-Autostart-enabled=true\n"));
    // The same double escaping turns the quote into \\" in the file, and % is doubled because Exec
    // has field codes that begin with it.
    EXPECT_EQ(Platform::SystemdLaunchAgent::loginItemEntry(QStringLiteral("/opt/x\"y%/carmadel"),
                                                           QStringLiteral("--launched-at-login")),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Carmadel\n"
                             "Exec=\"/opt/x\\\\\"y%%/carmadel\" --launched-at-login\n"
                             "X-GNOME-Autostart-enabled=true\n"));
}

// Both modes in one test: the service manager's name on the shared test bus
// must not be claimed by a test running beside this one.
TEST(SystemdLaunchAgent, UsesTheUserManagerAndFallsBackToAutostart)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    using Status = Platform::LaunchAgent::Status;
    Platform::FakeToolRunner tools;
    {
        QTemporaryDir config;
        Platform::SystemdLaunchAgent agent(setup(config.path()), bus, tools);
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        // nullopt means success; a failure comes back as its message, as the refused call at the
        // end of this test shows.
        EXPECT_EQ(agent.registerAgent(), std::nullopt);
        EXPECT_EQ(agent.agentStatus(), Status::enabled);
        // With no manager on the bus the entry runs the agent itself, and no unit file may appear.
        EXPECT_EQ(read(agent.agentAutostartPath()),
                  Platform::SystemdLaunchAgent::agentAutostartEntry(label, setup({}).executable));
        EXPECT_FALSE(QFile::exists(agent.unitPath()));
        agent.unregisterAgent();
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);

        // The login item is separate from the agent: its file is named after com.carmadel.mac, not
        // the label, so the two entries can lie in the same autostart folder.
        EXPECT_EQ(agent.loginItemStatus(), Status::notRegistered);
        agent.registerLoginItem();
        EXPECT_EQ(agent.loginItemStatus(), Status::enabled);
        EXPECT_TRUE(agent.loginItemPath().endsWith(u"/autostart/com.carmadel.mac.desktop"));
        agent.unregisterLoginItem();
        EXPECT_EQ(agent.loginItemStatus(), Status::notRegistered);
    }

    FakeServiceManager manager;
    // The object goes on the bus before the name, so that whoever sees the name also finds the
    // object behind it.
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/systemd1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.systemd1")));
    {
        QTemporaryDir config;
        Platform::SystemdLaunchAgent agent(setup(config.path()), bus, tools);
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        EXPECT_EQ(agent.registerAgent(), std::nullopt);
        EXPECT_EQ(agent.agentStatus(), Status::enabled);
        EXPECT_EQ(read(agent.unitPath()), Platform::SystemdLaunchAgent::agentUnit(label, setup({}).executable));
        // Desktops that never reach the graphical session's target start the unit.
        EXPECT_EQ(read(agent.agentAutostartPath()),
                  Platform::SystemdLaunchAgent::unitStarterEntry(QStringLiteral("com.carmadel.mac.agent.service")));
        // Exactly these two calls, in this order. The 0 is runtime, so the unit stays enabled
        // after a reboot; the 1 is force, so links in the way are replaced.
        EXPECT_EQ(manager.calls,
                  (QStringList{QStringLiteral("Reload"),
                               QStringLiteral("EnableUnitFiles:com.carmadel.mac.agent.service:0:1")}));
        // Without its autostart entry the agent counts as not registered, so
        // the next upkeep writes it again.
        QFile::remove(agent.agentAutostartPath());
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        // Registering again has to work on top of what is left: the unit file and its enabled
        // state are still there.
        EXPECT_EQ(agent.registerAgent(), std::nullopt);
        EXPECT_EQ(agent.agentStatus(), Status::enabled);

        agent.unregisterAgent();
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        EXPECT_FALSE(QFile::exists(agent.unitPath()));
        EXPECT_FALSE(QFile::exists(agent.agentAutostartPath()));

        // The manager's own error text has to reach the caller, and whatever was written before
        // the refusal, the status must not say enabled.
        manager.refuseEnable = true;
        EXPECT_EQ(agent.registerAgent(), QStringLiteral("denied"));
        EXPECT_NE(agent.agentStatus(), Status::enabled);
    }
    // The session bus connection is shared by the whole process and `manager` is about to go out
    // of scope, so both registrations are taken back, the name first.
    bus.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
}

// Control groups as /proc/self/cgroup shows them (the unified hierarchy, and
// the hybrid one with its named systemd hierarchy).
const QByteArray inAgentUnit
    = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/com.carmadel.mac.agent.service\n";
const QByteArray inAgentUnitHybrid = "12:pids:/user.slice/user-1000.slice/user@1000.service\n"
                                     "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                     "com.carmadel.mac.agent.service\n"
                                     "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                     "com.carmadel.mac.agent.service\n";
const QByteArray inTerminal = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                              "app-org.gnome.Terminal.slice/vte-spawn-5e0e1b2c.scope\n";
// systemd can turn an autostart entry into a unit of its own. Its name contains the label but is
// not label + ".service", so a plain search for the label would take it for the agent's unit.
const QByteArray inAutostartUnit = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                   "app-com.carmadel.mac.agent@autostart.service\n";

TEST(SystemdLaunchAgent, AQuitStopsTheUnitOnlyFromInsideIt)
{
    using Status = Platform::ToolResult::Status;
    // systemctl is started from inside the unit it stops, so without --no-block it would wait for
    // a stop that ends it too.
    const QStringList stop{QStringLiteral("--user"), QStringLiteral("--no-block"), QStringLiteral("stop"),
                           QStringLiteral("com.carmadel.mac.agent.service")};
    struct Case
    {
        const char *name;
        // nullopt means that the file is not created, so the agent has a path but nothing to read.
        std::optional<QByteArray> controlGroup;
        Status status;
        int exitCode;
        // `stops` tells whether systemctl is to be run at all, `logged` whether AGENT_STOP_FAILED
        // is to appear in the log.
        bool stops;
        bool logged;
    };
    // A crashed systemctl is no failure: stopping the unit signals all processes in its control
    // group, systemctl among them. A non-zero exit code or a failed start does get logged.
    const Case cases[] = {
        {"in the unit", inAgentUnit, Status::exited, 0, true, false},
        {"in the unit, hybrid hierarchy", inAgentUnitHybrid, Status::exited, 0, true, false},
        {"started from a terminal", inTerminal, Status::exited, 0, false, false},
        {"started by the autostart entry's own unit", inAutostartUnit, Status::exited, 0, false, false},
        {"control group unreadable", std::nullopt, Status::exited, 0, false, false},
        {"the stop's signal reached systemctl", inAgentUnit, Status::crashed, 0, true, false},
        {"systemctl refused", inAgentUnit, Status::exited, 1, true, true},
        {"systemctl missing", inAgentUnit, Status::failedToStart, 0, true, true},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString controlGroupFile = dir.filePath(QStringLiteral("cgroup"));
        if (c.controlGroup) {
            QFile file(controlGroupFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.controlGroup);
        }
        Platform::FakeToolRunner tools;
        tools.script = [&c](const Platform::FakeToolRunner::Call &) {
            Platform::ToolResult result;
            result.status = c.status;
            result.exitCode = c.exitCode;
            result.output = c.exitCode ? "Failed to stop com.carmadel.mac.agent.service: Access denied" : "";
            return result;
        };
        Platform::SystemdLaunchAgent agent(setup(dir.path(), controlGroupFile), QDBusConnection::sessionBus(), tools);
        // Flushed before the size is taken, so that entries from earlier cases stay in front of
        // logStart and are not counted for this one.
        Diag::flush();
        const qint64 logStart = QFileInfo(Diag::logFile()).size();

        // Runs the event loop until the coroutine has finished, so the calls and the log are
        // complete when they are checked.
        QCoro::waitFor(agent.stopRunningAgent());

        const QList<Platform::FakeToolRunner::Call> expected{{QStringLiteral("systemctl"), stop, false}};
        // Outside the unit the list must be empty: not just no stop, but no tool run whatsoever.
        EXPECT_EQ(tools.calls, c.stops ? expected : QList<Platform::FakeToolRunner::Call>{}) << c.name;
        Diag::flush();
        QFile log(Diag::logFile());
        const QByteArray logged = log.open(QIODevice::ReadOnly) && log.seek(logStart) ? log.readAll() : QByteArray();
        // The spaces on both sides make the event match as a whole field, not as part of a longer
        // word.
        EXPECT_EQ(logged.contains(" AGENT_STOP_FAILED "), c.logged) << c.name;
    }
}

} // namespace

#include "systemdlaunchagenttest.moc"

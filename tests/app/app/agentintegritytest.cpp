// The real executable started as the launch agent, with code or its unit
// changed around it: it tells the parents that its enforcement is not
// verified, and its diagnostic log says why.
#include "Shell/loginitems.h"

#include "Platform/linux/systemdlaunchagent.h"
#include "platform/privatebus.h"
#include "support/carmadelprocesses.h"
#include "support/fakefamilyservice.h"
#include "support/fakeusermanager.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int waitMs = CarmadelProcesses::waitMs;

// A session bus of the agent's own with the user's service manager on it,
// gone only after the processes.
struct UserManagerBus : PrivateBus
{
    UserManagerBus()
    {
        manager = connect(QStringLiteral("manager"));
        manager.registerService(QStringLiteral("org.freedesktop.systemd1"));
        manager.registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), &userManager,
                                      QDBusConnection::SubPath);
    }
    ~UserManagerBus()
    {
        manager.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"), QDBusConnection::UnregisterTree);
    }

    FakeUserManager userManager;
    QDBusConnection manager{QStringLiteral("unset")};
};

// The agent's processes on that bus, with an unlocked keyring there.
struct AgentUnderTest : UserManagerBus, CarmadelProcesses
{
    AgentUnderTest()
        : CarmadelProcesses(QStringLiteral(CARMADEL_EXECUTABLE))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        QProcess keyring;
        keyring.setProcessEnvironment(environment);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        keyring.write("carmadel-tests");
        keyring.closeWriteChannel();
        keyring.waitForFinished(waitMs);
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
    }
    bool ready()
    {
        return QTest::qWaitFor(
            [this] { return manager.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
            waitMs);
    }
};

} // namespace

TEST(AgentIntegrity, AnAgentStartedWithAPreloadLibraryOrAUnitDropInReportsItsEnforcementUnverified)
{
    struct Case
    {
        const char *name;
        bool preload;
        bool dropIn;
        // What the log names only in this case.
        QString named;
    };
    const QString hook = QStringLiteral(PRELOADED_HOOK);
    const Case cases[] = {
        {"started with a preload library", true, false, hook},
        {"started by a unit with a drop-in", false, true, QStringLiteral("override.conf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentUnderTest agent;
        ASSERT_TRUE(agent.ready());
        FakeFamilyService service;
        scriptChildService(service);
        service.reply("POST", QStringLiteral("api/v1/devices/permission-check"), 200);
        agent.seedSetting(QStringLiteral("Carmadel_AppMode=child"));

        // The unit as the agent writes it, loaded by the manager.
        const QString label = LoginItems::agentLabel();
        const QString units = agent.path("config") + QStringLiteral("/systemd/user/");
        const QString unitFile = units + label + QStringLiteral(".service");
        const QString dropIn = units + label + QStringLiteral(".service.d/override.conf");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dropIn).path()));
        QFile unit(unitFile);
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        unit.write(Platform::SystemdLaunchAgent::agentUnit(label, QStringLiteral(CARMADEL_EXECUTABLE)).toUtf8());
        unit.close();
        QFile extra(dropIn);
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
        extra.write("[Service]\nExecStart=\nExecStart=/usr/bin/env LD_PRELOAD=/home/lan/.hook.so " CARMADEL_EXECUTABLE
                    " --background\n");
        extra.close();
        agent.userManager.unitName = label + QStringLiteral(".service");
        agent.userManager.unit = {{QStringLiteral("LoadState"), QStringLiteral("loaded")},
                                  {QStringLiteral("FragmentPath"), unitFile},
                                  {QStringLiteral("DropInPaths"), c.dropIn ? QStringList{dropIn} : QStringList()},
                                  {QStringLiteral("NeedDaemonReload"), false}};

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), service.baseUrl().toString());
        environment.insert(QStringLiteral("XPC_SERVICE_NAME"), label);
        if (c.preload) {
            environment.insert(QStringLiteral("LD_PRELOAD"), hook);
            // The sanitizers' runtime of a test build otherwise insists on coming first.
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
        }
        agent.start({QStringLiteral("--background")}, environment);

        const QString permissionPath = QStringLiteral("/api/v1/devices/permission-check");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requests(permissionPath).isEmpty(); }, waitMs));
        const QJsonObject permissions
            = service.requests(permissionPath).constFirst().json().value(QStringLiteral("permissions")).toObject();
        EXPECT_EQ(permissions.value(QStringLiteral("isEnforcementVerified")), false);

        const QStringList reasons = agent.logLines(QStringLiteral("ENFORCEMENT_UNVERIFIED"));
        const std::string all = reasons.join(u'\n').toStdString();
        const auto naming = [&](const QString &what) {
            return std::count_if(reasons.cbegin(), reasons.cend(),
                                 [&](const QString &line) { return line.contains(what); });
        };
        // A preload is seen twice: in the environment the agent started with,
        // and among the libraries loaded ahead of its own.
        EXPECT_EQ(naming(c.named), c.preload ? 2 : 1) << all;
        // Only what was changed is named: the other case's change is not.
        for (const Case &other : cases) {
            if (&other != &c) {
                EXPECT_EQ(naming(other.named), 0) << all;
            }
        }
        // The processes' private folders are a change too: the one that
        // `systemctl --user set-environment` makes for every service.
        EXPECT_EQ(naming(QStringLiteral("XDG_CONFIG_HOME")), 1) << all;
    }
}

#include "Platform/linux/systemdlaunchagent.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QFile>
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
    QStringList enabled;
    QStringList calls;
    bool refuseEnable = false;

public Q_SLOTS:
    void Reload() { calls.append(QStringLiteral("Reload")); }
    bool EnableUnitFiles(const QStringList &files, bool runtime, bool force)
    {
        calls.append(QStringLiteral("EnableUnitFiles:%1:%2:%3").arg(files.join(u','), runtime ? u"1" : u"0",
                                                                      force ? u"1" : u"0"));
        if (refuseEnable) {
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

const QString label = QStringLiteral("com.carmadel.mac.agent");

Platform::SystemdLaunchAgent::Setup setup(const QString &configHome)
{
    return {configHome, label, QStringLiteral("com.carmadel.mac"), QStringLiteral("/opt/car madel/bin/carmadel"),
            QStringLiteral("--launched-at-login")};
}

QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(SystemdLaunchAgent, FileTexts)
{
    EXPECT_EQ(Platform::SystemdLaunchAgent::agentUnit(label, QStringLiteral("/opt/a \"b\" 100%/$x\\carmadel")),
              QStringLiteral("[Unit]\n"
                             "Description=Carmadel\n"
                             "PartOf=graphical-session.target\n"
                             "After=graphical-session.target\n"
                             "\n"
                             "[Service]\n"
                             "Environment=XPC_SERVICE_NAME=com.carmadel.mac.agent\n"
                             "ExecStart=\"/opt/a \\\"b\\\" 100%%/$$x\\\\carmadel\" --background\n"
                             "Restart=on-failure\n"
                             "RestartSec=5\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=graphical-session.target\n"));
    EXPECT_EQ(Platform::SystemdLaunchAgent::agentAutostartEntry(label, QStringLiteral("/opt/a $b/carmadel")),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Carmadel\n"
                             "Exec=env XPC_SERVICE_NAME=com.carmadel.mac.agent \"/opt/a \\\\$b/carmadel\" --background\n"
                             "NoDisplay=true\n"
                             "X-GNOME-Autostart-enabled=true\n"));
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
    {
        QTemporaryDir config;
        Platform::SystemdLaunchAgent agent(setup(config.path()), bus);
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        EXPECT_EQ(agent.registerAgent(), std::nullopt);
        EXPECT_EQ(agent.agentStatus(), Status::enabled);
        EXPECT_TRUE(read(agent.agentAutostartPath()).contains(u"XPC_SERVICE_NAME=com.carmadel.mac.agent"));
        EXPECT_FALSE(QFile::exists(agent.unitPath()));
        agent.unregisterAgent();
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);

        EXPECT_EQ(agent.loginItemStatus(), Status::notRegistered);
        agent.registerLoginItem();
        EXPECT_EQ(agent.loginItemStatus(), Status::enabled);
        EXPECT_TRUE(agent.loginItemPath().endsWith(u"/autostart/com.carmadel.mac.desktop"));
        agent.unregisterLoginItem();
        EXPECT_EQ(agent.loginItemStatus(), Status::notRegistered);
    }

    FakeServiceManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/systemd1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.systemd1")));
    {
        QTemporaryDir config;
        Platform::SystemdLaunchAgent agent(setup(config.path()), bus);
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        EXPECT_EQ(agent.registerAgent(), std::nullopt);
        EXPECT_EQ(agent.agentStatus(), Status::enabled);
        EXPECT_EQ(read(agent.unitPath()), Platform::SystemdLaunchAgent::agentUnit(label, setup({}).executable));
        EXPECT_FALSE(QFile::exists(agent.agentAutostartPath()));
        EXPECT_EQ(manager.calls, (QStringList{QStringLiteral("Reload"),
                                              QStringLiteral("EnableUnitFiles:com.carmadel.mac.agent.service:0:1")}));
        agent.unregisterAgent();
        EXPECT_EQ(agent.agentStatus(), Status::notRegistered);
        EXPECT_FALSE(QFile::exists(agent.unitPath()));

        manager.refuseEnable = true;
        EXPECT_EQ(agent.registerAgent(), QStringLiteral("denied"));
        EXPECT_NE(agent.agentStatus(), Status::enabled);
    }
    bus.unregisterService(QStringLiteral("org.freedesktop.systemd1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/systemd1"));
}

} // namespace

#include "systemdlaunchagenttest.moc"

#pragma once

#include "Platform/launchagent.h"

#include <QDBusConnection>
#include <QString>

namespace Platform {

class ToolRunner;

// The launch agent as a systemd user unit, "<label>.service", enabled
// through the user's service manager on the session bus. The unit restarts
// the application whenever it ends without the manager stopping it (a kill,
// a crash) and, through its watchdog, when it stops answering. It is wanted
// by the graphical session, and an XDG autostart entry "<label>.desktop"
// starts the same unit on desktops that never reach that target (starting a
// running unit changes nothing, so there is only ever one agent). Where there
// is no user manager the autostart entry runs the application itself with the
// same XPC_SERVICE_NAME. The login item is the autostart entry
// "<bundle id>.desktop", started with the login-item flag.
class SystemdLaunchAgent final : public LaunchAgent
{
public:
    struct Setup
    {
        // $XDG_CONFIG_HOME.
        QString configHome;
        QString agentLabel;
        QString bundleIdentifier;
        QString executable;
        // The argument that tells a start as login item.
        QString loginItemFlag;
        // Where the process reads its own control group, which names the unit
        // that runs it.
        QString controlGroupFile = QStringLiteral("/proc/self/cgroup");
    };

    SystemdLaunchAgent(Setup setup, QDBusConnection sessionBus, ToolRunner &tools);

    Status agentStatus() const override;
    std::optional<QString> registerAgent() override;
    void unregisterAgent() override;
    QCoro::Task<> stopRunningAgent() override;
    Status loginItemStatus() const override;
    void registerLoginItem() override;
    void unregisterLoginItem() override;

    // The files written.
    static QString agentUnit(const QString &label, const QString &executable);
    // The autostart entry that starts the unit.
    static QString unitStarterEntry(const QString &unit);
    // The autostart entry that runs the application where there is no user
    // manager.
    static QString agentAutostartEntry(const QString &label, const QString &executable);
    static QString loginItemEntry(const QString &executable, const QString &loginItemFlag);

    // The agent's unit: its name, its file and what registering writes there.
    QString unitName() const;
    QString unitPath() const;
    QString unitText() const;
    QString agentAutostartPath() const;
    QString loginItemPath() const;

private:
    bool hasUserManager() const;
    bool runsInAgentUnit() const;
    // Calls a method of the service manager; the error's description.
    std::optional<QString> callManager(const QString &method, const QVariantList &arguments,
                                       QVariant *result = nullptr) const;

    Setup m_setup;
    QDBusConnection m_bus;
    ToolRunner &m_tools;
};

} // namespace Platform

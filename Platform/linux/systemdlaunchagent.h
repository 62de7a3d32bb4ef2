#pragma once

#include "Platform/launchagent.h"

#include <QDBusConnection>
#include <QString>

namespace Platform {

// The launch agent as a systemd user unit, "<label>.service", enabled
// through the user's service manager on the session bus; where there is no
// user manager, an XDG autostart entry "<label>.desktop" that sets the same
// XPC_SERVICE_NAME. The login item is the autostart entry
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
    };

    SystemdLaunchAgent(Setup setup, QDBusConnection sessionBus);

    Status agentStatus() const override;
    std::optional<QString> registerAgent() override;
    void unregisterAgent() override;
    Status loginItemStatus() const override;
    void registerLoginItem() override;
    void unregisterLoginItem() override;

    // The files written.
    static QString agentUnit(const QString &label, const QString &executable);
    static QString agentAutostartEntry(const QString &label, const QString &executable);
    static QString loginItemEntry(const QString &executable, const QString &loginItemFlag);

    QString unitPath() const;
    QString agentAutostartPath() const;
    QString loginItemPath() const;

private:
    bool hasUserManager() const;
    // Calls a method of the service manager; the error's description.
    std::optional<QString> callManager(const QString &method, const QVariantList &arguments,
                                       QVariant *result = nullptr) const;

    Setup m_setup;
    QDBusConnection m_bus;
};

} // namespace Platform

/*
 * Makes the program start with the user's session by writing files under the config directory. The
 * agent takes one of two forms: a systemd user unit when the user manager is on the session bus,
 * otherwise an autostart entry. Each agent call checks anew which form applies. The login item is
 * an autostart entry in either case and needs no bus. No registration state is kept in memory;
 * status comes from the files and the manager.
 */
#include "systemdlaunchagent.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Platform {

namespace {

// Each call to the manager can block the calling thread for this long.
constexpr int managerTimeoutMs = 5000;
const QString managerService = QStringLiteral("org.freedesktop.systemd1");

// One argument of a systemd ExecStart line.
QString unitArgument(QString text)
{
    // Backslashes go first, or the ones added before quotes would be doubled too. Doubling % and $
    // keeps systemd from expanding them: /opt/a$b becomes "/opt/a$$b".
    text.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    text.replace(u'%', QLatin1String("%%")).replace(u'$', QLatin1String("$$"));
    return u'"' + text + u'"';
}

// One argument of a desktop entry's Exec key: quoted, with the characters
// the key reserves escaped, then the string escapes of the file format.
QString desktopArgument(QString text)
{
    QString quoted;
    for (const QChar c : std::as_const(text)) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // This pass also doubles the backslashes added above: a $ ends up behind two backslashes, and
    // a single backslash becomes four. A lone % would start a field code, so it is doubled as
    // well.
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'%', QLatin1String("%%"));
    return u'"' + quoted + u'"';
}

bool writeFile(const QString &path, const QString &text)
{
    // If the directory cannot be created, open() fails below. QSaveFile replaces the target only
    // in commit(), which returns false after a failed write, so an existing file survives an
    // error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace

SystemdLaunchAgent::SystemdLaunchAgent(Setup setup, QDBusConnection sessionBus)
    : m_setup(std::move(setup))
    , m_bus(std::move(sessionBus))
{
}

QString SystemdLaunchAgent::agentUnit(const QString &label, const QString &executable)
{
    // The two-argument arg() fills both places in one pass, so a %2 inside the label is not
    // replaced by the path. A crash leads to a restart after five seconds, a clean exit does not,
    // and PartOf stops the service with the graphical session.
    return QStringLiteral("[Unit]\n"
                          "Description=Carmadel\n"
                          "PartOf=graphical-session.target\n"
                          "After=graphical-session.target\n"
                          "\n"
                          "[Service]\n"
                          "Environment=XPC_SERVICE_NAME=%1\n"
                          "ExecStart=%2 --background\n"
                          "Restart=on-failure\n"
                          "RestartSec=5\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=graphical-session.target\n")
        .arg(label, unitArgument(executable));
}

QString SystemdLaunchAgent::agentAutostartEntry(const QString &label, const QString &executable)
{
    // Desktop entries have no key for environment variables, so the name is set through env.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Carmadel\n"
                          "Exec=env XPC_SERVICE_NAME=%1 %2 --background\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(label, desktopArgument(executable));
}

QString SystemdLaunchAgent::loginItemEntry(const QString &executable, const QString &loginItemFlag)
{
    // The flag goes in unchanged, so it must be an argument that needs no quoting or escaping.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Carmadel\n"
                          "Exec=%1 %2\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopArgument(executable), loginItemFlag);
}

QString SystemdLaunchAgent::unitPath() const
{
    return m_setup.configHome + QStringLiteral("/systemd/user/") + m_setup.agentLabel + QStringLiteral(".service");
}

QString SystemdLaunchAgent::agentAutostartPath() const
{
    return m_setup.configHome + QStringLiteral("/autostart/") + m_setup.agentLabel + QStringLiteral(".desktop");
}

QString SystemdLaunchAgent::loginItemPath() const
{
    // This shares a directory with the agent's autostart entry: label and bundle identifier must
    // differ, or one entry would overwrite the other.
    return m_setup.configHome + QStringLiteral("/autostart/") + m_setup.bundleIdentifier + QStringLiteral(".desktop");
}

bool SystemdLaunchAgent::hasUserManager() const
{
    return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(managerService).value();
}

// Returns nothing on success. `result` is written only when the reply carries a value.
std::optional<QString> SystemdLaunchAgent::callManager(const QString &method, const QVariantList &arguments,
                                                       QVariant *result) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(managerService, QStringLiteral("/org/freedesktop/systemd1"),
                                                          QStringLiteral("org.freedesktop.systemd1.Manager"), method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, managerTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    if (result && !reply.arguments().isEmpty())
        *result = reply.arguments().constFirst();
    return std::nullopt;
}

LaunchAgent::Status SystemdLaunchAgent::agentStatus() const
{
    if (!hasUserManager())
        return QFile::exists(agentAutostartPath()) ? Status::enabled : Status::notRegistered;
    if (!QFile::exists(unitPath()))
        return Status::notRegistered;
    QVariant state;
    // A returned text means the call failed: the file exists, but the manager could not tell its
    // state.
    if (callManager(QStringLiteral("GetUnitFileState"), {m_setup.agentLabel + QStringLiteral(".service")}, &state))
        return Status::notFound;
    return state.toString() == QLatin1String("enabled") ? Status::enabled : Status::notRegistered;
}

std::optional<QString> SystemdLaunchAgent::registerAgent()
{
    if (!hasUserManager()) {
        if (!writeFile(agentAutostartPath(), agentAutostartEntry(m_setup.agentLabel, m_setup.executable)))
            return QStringLiteral("cannot write ") + agentAutostartPath();
        return std::nullopt;
    }
    if (!writeFile(unitPath(), agentUnit(m_setup.agentLabel, m_setup.executable)))
        return QStringLiteral("cannot write ") + unitPath();
    // The manager has to read the new file first. Enabling does not start the unit; it only links
    // it to the graphical session. Of the two flags, false makes the link persistent and true
    // replaces conflicting links.
    if (auto failure = callManager(QStringLiteral("Reload"), {}))
        return failure;
    return callManager(QStringLiteral("EnableUnitFiles"),
                       {QStringList{m_setup.agentLabel + QStringLiteral(".service")}, false, true});
}

void SystemdLaunchAgent::unregisterAgent()
{
    // Done with or without a manager, because the entry may come from a registration made when
    // none was running.
    QFile::remove(agentAutostartPath());
    if (!hasUserManager() || !QFile::exists(unitPath()))
        return;
    // Disable while the unit file still exists, then delete it, then reload so that the manager
    // drops it.
    callManager(QStringLiteral("DisableUnitFiles"), {QStringList{m_setup.agentLabel + QStringLiteral(".service")}, false});
    QFile::remove(unitPath());
    callManager(QStringLiteral("Reload"), {});
}

LaunchAgent::Status SystemdLaunchAgent::loginItemStatus() const
{
    return QFile::exists(loginItemPath()) ? Status::enabled : Status::notRegistered;
}

void SystemdLaunchAgent::registerLoginItem()
{
    writeFile(loginItemPath(), loginItemEntry(m_setup.executable, m_setup.loginItemFlag));
}

void SystemdLaunchAgent::unregisterLoginItem()
{
    QFile::remove(loginItemPath());
}

} // namespace Platform

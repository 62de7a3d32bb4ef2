#include "systemdlaunchagent.h"

#include "Platform/toolrunner.h"
#include "base/diag.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace Platform {

namespace {

constexpr int managerTimeoutMs = 5000;
constexpr std::chrono::seconds stopTimeout{5};
const QString managerService = QStringLiteral("org.freedesktop.systemd1");

// The command of a systemd ExecStart line that runs `executable`: its path,
// quoted for spaces, with "%%" for a percent sign, which would start a
// specifier. A "$" stays as it is: systemd substitutes variables in the
// arguments, never in the program's path. A path that systemd refuses as a
// program (one with a quote or a backslash) is given to env as an argument,
// with the C escapes of a backslash and a quote and "$$" for a dollar sign.
QString unitCommand(const QString &executable)
{
    QString word = executable;
    word.replace(u'%', QLatin1String("%%"));
    const auto refused = [](QChar c) { return c == u'"' || c == u'\'' || c == u'\\'; };
    if (std::none_of(word.begin(), word.end(), refused))
        return u'"' + word + u'"';
    word.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\"")).replace(u'$', QLatin1String("$$"));
    return QStringLiteral("/usr/bin/env \"") + word + u'"';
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
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'%', QLatin1String("%%"));
    return u'"' + quoted + u'"';
}

bool writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered: the commit would take a write cut short (a full disk) for
    // success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

SystemdLaunchAgent::SystemdLaunchAgent(Setup setup, QDBusConnection sessionBus, ToolRunner &tools)
    : m_setup(std::move(setup))
    , m_bus(std::move(sessionBus))
    , m_tools(tools)
{
}

// Any end the manager did not ask for (a kill, a crash, an exit) brings the
// application back after two seconds; stopping the unit (log-out, power-off,
// an allowed quit) does not. The application reports itself ready and alive
// from its event loop: ten seconds of silence (stopped, hung) end it, and it
// is started again.
QString SystemdLaunchAgent::agentUnit(const QString &label, const QString &executable)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Carmadel\n"
                          "PartOf=graphical-session.target\n"
                          "After=graphical-session.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=notify\n"
                          "Environment=XPC_SERVICE_NAME=%1\n"
                          "ExecStart=%2 --background\n"
                          "Restart=always\n"
                          "RestartSec=2\n"
                          "WatchdogSec=10\n"
                          "WatchdogSignal=SIGKILL\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=graphical-session.target\n")
        .arg(label, unitCommand(executable));
}

// Desktops without systemd integration never reach the graphical session's
// target; they run this entry, which hands their display to the user manager
// and starts the unit. Where the target was reached the unit already runs and
// the start changes nothing.
QString SystemdLaunchAgent::unitStarterEntry(const QString &unit)
{
    const QString script = QStringLiteral("systemctl --user import-environment DISPLAY WAYLAND_DISPLAY XAUTHORITY; "
                                          "exec systemctl --user --no-block start ")
        + unit;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Carmadel\n"
                          "Exec=sh -c %1\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(desktopArgument(script));
}

QString SystemdLaunchAgent::agentAutostartEntry(const QString &label, const QString &executable)
{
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

QString SystemdLaunchAgent::unitText() const
{
    return agentUnit(m_setup.agentLabel, m_setup.executable);
}

QString SystemdLaunchAgent::agentAutostartPath() const
{
    return m_setup.configHome + QStringLiteral("/autostart/") + m_setup.agentLabel + QStringLiteral(".desktop");
}

QString SystemdLaunchAgent::loginItemPath() const
{
    return m_setup.configHome + QStringLiteral("/autostart/") + m_setup.bundleIdentifier + QStringLiteral(".desktop");
}

QString SystemdLaunchAgent::unitName() const
{
    return m_setup.agentLabel + QStringLiteral(".service");
}

bool SystemdLaunchAgent::hasUserManager() const
{
    return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(managerService).value();
}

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

bool SystemdLaunchAgent::runsInAgentUnit() const
{
    QFile file(m_setup.controlGroupFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One line per hierarchy, "<id>:<controllers>:<path>"; the path ends in
    // the unit that runs the process.
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QByteArray ending = '/' + unitName().toUtf8();
    return std::any_of(lines.begin(), lines.end(), [&ending](const QByteArray &line) { return line.endsWith(ending); });
}

LaunchAgent::Status SystemdLaunchAgent::agentStatus() const
{
    if (!QFile::exists(agentAutostartPath()))
        return Status::notRegistered;
    if (!hasUserManager())
        return Status::enabled;
    if (!QFile::exists(unitPath()))
        return Status::notRegistered;
    QVariant state;
    if (callManager(QStringLiteral("GetUnitFileState"), {unitName()}, &state))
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
    if (!writeFile(unitPath(), unitText()))
        return QStringLiteral("cannot write ") + unitPath();
    if (!writeFile(agentAutostartPath(), unitStarterEntry(unitName())))
        return QStringLiteral("cannot write ") + agentAutostartPath();
    if (auto failure = callManager(QStringLiteral("Reload"), {}))
        return failure;
    return callManager(QStringLiteral("EnableUnitFiles"), {QStringList{unitName()}, false, true});
}

void SystemdLaunchAgent::unregisterAgent()
{
    QFile::remove(agentAutostartPath());
    if (!hasUserManager() || !QFile::exists(unitPath()))
        return;
    callManager(QStringLiteral("DisableUnitFiles"), {QStringList{unitName()}, false});
    QFile::remove(unitPath());
    callManager(QStringLiteral("Reload"), {});
}

QCoro::Task<> SystemdLaunchAgent::stopRunningAgent()
{
    if (!runsInAgentUnit())
        co_return;
    // Without --no-block systemctl would wait for the stop, which waits for
    // this process to end. The stop's own termination signal may reach
    // systemctl (it runs in the unit) once the stop is under way.
    const QString unit = unitName();
    const QStringList arguments{QStringLiteral("--user"), QStringLiteral("--no-block"), QStringLiteral("stop"), unit};
    const ToolResult result = co_await m_tools.run(QStringLiteral("systemctl"), arguments, stopTimeout);
    if (result.succeeded() || result.status == ToolResult::Status::crashed)
        co_return;
    Diag::log(QStringLiteral("AGENT_STOP_FAILED"),
              QStringLiteral("không dừng được %1: %2")
                  .arg(unit,
                       result.status == ToolResult::Status::exited ? QString::fromUtf8(result.output).trimmed()
                                                                   : result.errorText));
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

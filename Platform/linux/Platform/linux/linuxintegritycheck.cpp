#include "linuxintegritycheck.h"

#include "Platform/linux/loadedcode.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <pwd.h>

namespace Platform {

namespace {

const QString systemd1 = QStringLiteral("org.freedesktop.systemd1");
constexpr int callTimeoutMs = 10000;

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The number of seccomp filters the status of a process names.
qsizetype seccompFilters(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("Seccomp_filters:"))
            return line.mid(qsizetype(sizeof("Seccomp_filters:") - 1)).trimmed().toLongLong();
    }
    return 0;
}

// Whether a D-Bus address names only the Unix socket at `socket` (with the
// bus's id or not).
bool addressesOnly(const QString &address, const QString &socket)
{
    const QStringList entries = address.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (entries.size() != 1 || !entries[0].startsWith(QLatin1String("unix:")))
        return false;
    bool found = false;
    for (const QString &pair : entries[0].mid(5).split(QLatin1Char(','))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = pair.left(equals);
        const QString value = QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
        if (key == QLatin1String("path") && QDir::cleanPath(value) == socket)
            found = true;
        else if (key != QLatin1String("guid"))
            return false;
    }
    return found;
}

} // namespace

LinuxIntegrityCheck::LinuxIntegrityCheck(Setup setup, QDBusConnection sessionBus, ProgramFiles files,
                                         const QProcessEnvironment &environment)
    : m_setup(std::move(setup))
    , m_bus(std::move(sessionBus))
    , m_files(std::move(files))
    , m_environment(environment)
{
}

QString LinuxIntegrityCheck::accountHome()
{
    const passwd *account = ::getpwuid(::getuid());
    return account && account->pw_dir ? QFile::decodeName(account->pw_dir) : QString();
}

QCoro::Task<QStringList> LinuxIntegrityCheck::findings()
{
    QStringList found = codeFindings() + folderFindings() + busFindings();
    found += co_await unitFindings();
    co_return found;
}

bool LinuxIntegrityCheck::isSystemFile(const QString &path) const
{
    return m_files.isSystemProgram(m_files.withoutRoot(path), path);
}

QStringList LinuxIntegrityCheck::codeFindings() const
{
    QStringList found;
    // The environment the loader read; the process's own copy may have
    // been changed since.
    const QByteArray started = readFile(m_setup.process + QStringLiteral("/environ")).value_or(QByteArray());
    for (const QString &variable : LoadedCode::loaderVariables(started))
        found << QStringLiteral("biến của trình nạp: %1").arg(variable);

    QStringList trusted;
    if (isSystemFile(m_setup.preloadList))
        trusted = LoadedCode::preloadListEntries(readFile(m_setup.preloadList).value_or(QByteArray()));
    // Each file is named once: a library named as preloaded is not named
    // again among the mapped files.
    QSet<QString> named;
    for (const QString &library : LoadedCode::preloaded()) {
        if (!trusted.contains(library) || !isSystemFile(library)) {
            found << QStringLiteral("thư viện nạp trước: %1").arg(library);
            named.insert(QFileInfo(library).canonicalFilePath());
        }
    }
    // Named in one finding: an agent run by an administrator (who may change
    // every file) would otherwise log a line for each library.
    const QByteArray maps = readFile(m_setup.process + QStringLiteral("/maps")).value_or(QByteArray());
    QStringList changeable = LoadedCode::executableFiles(maps);
    changeable.removeIf([&](const QString &file) { return named.contains(file) || !m_files.userMayChange(file); });
    if (!changeable.isEmpty())
        found << QStringLiteral("mã chạy từ tệp người dùng sửa được: %1").arg(changeable.join(QStringLiteral(", ")));
    const QByteArray status = readFile(m_setup.process + QStringLiteral("/status")).value_or(QByteArray());
    if (const qsizetype filters = seccompFilters(status); filters > 0)
        found << QStringLiteral("bộ lọc seccomp không do dịch vụ cài: %1").arg(filters);
    return found;
}

QStringList LinuxIntegrityCheck::folderFindings() const
{
    const QString home = QDir::cleanPath(m_setup.home);
    const struct
    {
        const char *variable;
        QString standard;
    } folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
        {"XDG_DATA_HOME", home + QStringLiteral("/.local/share")},
        {"XDG_STATE_HOME", home + QStringLiteral("/.local/state")},
        {"XDG_CACHE_HOME", home + QStringLiteral("/.cache")},
        {"XDG_RUNTIME_DIR", QStringLiteral("/run/user/") + QString::number(m_setup.user)},
    };
    QStringList found;
    for (const auto &folder : folders) {
        const QString name = QString::fromLatin1(folder.variable);
        const QString value = m_environment.value(name);
        // Unset, or relative (which the XDG rules ignore), it is the standard folder.
        if (value.isEmpty() || !QDir::isAbsolutePath(value) || QDir::cleanPath(value) == folder.standard)
            continue;
        found << QStringLiteral("%1 trỏ tới %2 thay vì %3").arg(name, value, folder.standard);
    }
    return found;
}

QStringList LinuxIntegrityCheck::busFindings() const
{
    const QString address = m_environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString own = QStringLiteral("/run/user/%1/bus").arg(m_setup.user);
    // Unset, the bus library takes the user's own.
    if (address.isEmpty() || addressesOnly(address, own))
        return {};
    return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS trỏ tới %1 thay vì unix:path=%2").arg(address, own)};
}

QCoro::Task<QStringList> LinuxIntegrityCheck::unitFindings() const
{
    if (!m_bus.isConnected())
        co_return {};
    const Unit &expected = m_setup.unit;
    QDBusMessage load = QDBusMessage::createMethodCall(systemd1, QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                       QStringLiteral("LoadUnit"));
    load << expected.name;
    // Where no user manager runs, the bus must not try to start one for every report.
    load.setAutoStartService(false);
    const QDBusMessage loaded = co_await m_bus.asyncCall(load, callTimeoutMs);
    // No user manager: the desktop's autostart entry runs the agent.
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.signature() != QLatin1String("o"))
        co_return {};
    QDBusMessage read
        = QDBusMessage::createMethodCall(systemd1, loaded.arguments().constFirst().value<QDBusObjectPath>().path(),
                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    read << QStringLiteral("org.freedesktop.systemd1.Unit");
    const QDBusMessage reply = co_await m_bus.asyncCall(read, callTimeoutMs);
    // Only a map of properties is read: taking another reply for one makes
    // the D-Bus library abort the process.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sv}"))
        co_return {};
    const QVariantMap unit = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // Not registered, or masked: the report's agentRunning tells that.
    if (unit.value(QStringLiteral("LoadState")).toString() != QLatin1String("loaded"))
        co_return {};

    QStringList found;
    const QString fragment = unit.value(QStringLiteral("FragmentPath")).toString();
    // The file holds ExecStart, Environment and everything else the unit
    // runs the agent with: any change to it is a change to those.
    if (fragment != expected.path)
        found << QStringLiteral("dịch vụ %1 được nạp từ %2 thay vì %3").arg(expected.name, fragment, expected.path);
    else if (readFile(fragment) != expected.text.toUtf8())
        found << QStringLiteral("tệp dịch vụ %1 đã bị sửa").arg(fragment);
    if (unit.value(QStringLiteral("NeedDaemonReload")).toBool())
        found << QStringLiteral("tệp của dịch vụ %1 đã đổi từ lúc được nạp").arg(expected.name);
    for (const QString &dropIn : unit.value(QStringLiteral("DropInPaths")).toStringList()) {
        if (!isSystemFile(dropIn))
            found << QStringLiteral("tệp bổ sung cho dịch vụ %1: %2").arg(expected.name, dropIn);
    }
    co_return found;
}

} // namespace Platform

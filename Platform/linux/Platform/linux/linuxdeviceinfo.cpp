/*
 * Answers what the device is called, which system it runs and whether its user administers it,
 * taking for each the first source that gives something. Names come over the system bus and then
 * from the host name; the version comes from the os-release text and then from Qt. No answer is
 * cached, so each call reads its sources again.
 */
#include "linuxdeviceinfo.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QHostInfo>
#include <QSysInfo>

#include <grp.h>
#include <unistd.h>

namespace Platform {

LinuxDeviceInfo::LinuxDeviceInfo(QDBusConnection systemBus, QString osReleaseFile)
    : m_system(std::move(systemBus))
    , m_osReleaseFile(std::move(osReleaseFile))
{
}

QCoro::Task<std::optional<QString>> LinuxDeviceInfo::deviceName()
{
    if (m_system.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        const QDBusMessage reply = co_await m_system.asyncCall(call, 5000);
        // An error reply, a timeout after five seconds or a blank pretty name all fall through to
        // the host name, so a missing service costs no answer.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QString pretty = reply.arguments().constFirst().value<QDBusVariant>().variant().toString().trimmed();
            if (!pretty.isEmpty())
                co_return pretty;
        }
    }
    const QString host = QHostInfo::localHostName().trimmed();
    if (host.isEmpty())
        co_return std::nullopt;
    co_return host;
}

QString LinuxDeviceInfo::osVersion() const
{
    QFile file(m_osReleaseFile);
    const QString fromFile = file.open(QIODevice::ReadOnly) ? osVersionFrom(file.readAll()) : QString();
    return !fromFile.isEmpty() ? fromFile : QSysInfo::prettyProductName();
}

QString LinuxDeviceInfo::osVersionFrom(const QByteArray &osRelease)
{
    QString pretty;
    QString version;
    for (const QByteArray &line : osRelease.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Skips blank lines, lines without "=" and lines with nothing before it.
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        if (key == "PRETTY_NAME")
            pretty = value;
        else if (key == "VERSION_ID")
            version = value;
    }
    // "Foo Linux" with VERSION_ID 7 gives "Foo Linux 7", while "Foo Linux 7.1" with 7.1 stays as
    // it is. Without a PRETTY_NAME the result is empty, which sends osVersion() to Qt's name.
    if (pretty.isEmpty())
        return {};
    // PRETTY_NAME usually names the version already.
    return version.isEmpty() || pretty.contains(version) ? pretty : pretty + QLatin1Char(' ') + version;
}

bool LinuxDeviceInfo::isAdministrator() const
{
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    // These are the groups the process was started with, so a membership granted later counts only
    // after a new login.
    if (count <= 0)
        return false;
    for (const char *name : {"sudo", "wheel", "admin"}) {
        const group *entry = ::getgrnam(name);
        if (!entry)
            continue;
        for (int i = 0; i < count; ++i) {
            if (groups[i] == entry->gr_gid)
                return true;
        }
    }
    return false;
}

} // namespace Platform

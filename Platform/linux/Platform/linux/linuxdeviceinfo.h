#pragma once

#include "Platform/deviceinfo.h"

#include <QDBusConnection>

namespace Platform {

// The pretty host name from org.freedesktop.hostname1 (else the host name),
// the OS from /etc/os-release, and membership of the sudo, wheel or admin group.
class LinuxDeviceInfo final : public DeviceInfo
{
public:
    explicit LinuxDeviceInfo(QDBusConnection systemBus = QDBusConnection::systemBus(),
                             QString osReleaseFile = QStringLiteral("/etc/os-release"));

    QCoro::Task<std::optional<QString>> deviceName() override;
    QString osVersion() const override;
    bool isAdministrator() const override;

    // The name and version line of an os-release file's contents.
    static QString osVersionFrom(const QByteArray &osRelease);

private:
    QDBusConnection m_system;
    QString m_osReleaseFile;
};

} // namespace Platform

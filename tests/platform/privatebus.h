#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

// A D-Bus daemon of this test's own, so that the fake services it registers
// never meet those of tests running at the same time. It starts only the
// services the test gives it: none of the machine's installed daemons is
// started on a call to its name. Every service it started is ended with it.
class PrivateBus
{
public:
    // A service the bus starts when a call names it: `command` runs under
    // /bin/sh with the bus's environment.
    struct Service
    {
        QString name;
        QString command;
    };

    explicit PrivateBus(const QList<Service> &services = {})
    {
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("services")))
            return;
        for (const Service &service : services)
            writeServiceFile(service);
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(m_folder.path(), m_folder.filePath(QStringLiteral("services")))
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForReadyRead(20000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
        endStartedServices();
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A folder of this bus's own, for the files of the services it runs.
    QString folder() const { return m_folder.path(); }
    // The services the bus started end, as they do when the session ends.
    void endStartedServices() const
    {
        QFile pids(pidFile());
        if (!pids.open(QIODevice::ReadWrite))
            return;
        const QList<QByteArray> started = pids.readAll().split('\n');
        for (const QByteArray &line : started) {
            if (const pid_t pid = line.trimmed().toInt(); pid > 0)
                ::kill(pid, SIGKILL);
        }
        pids.resize(0);
    }
    // A connection of its own, as another process would have.
    QDBusConnection connect(const QString &name)
    {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Each started service writes its process id before it becomes the
    // service, so that the bus's end can end it too.
    void writeServiceFile(const Service &service)
    {
        const QString script = m_folder.filePath(service.name + QStringLiteral(".sh"));
        QFile run(script);
        if (!run.open(QIODevice::WriteOnly))
            return;
        run.write(QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec %2\n").arg(pidFile(), service.command).toUtf8());
        run.close();
        run.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile file(m_folder.filePath(QStringLiteral("services/") + service.name + QStringLiteral(".service")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(service.name, script).toUtf8());
    }

    QString pidFile() const { return m_folder.filePath(QStringLiteral("started.pids")); }

    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

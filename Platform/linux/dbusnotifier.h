#pragma once

#include "Platform/notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace Platform {

// Notifications through org.freedesktop.Notifications on the session bus.
// The server's id of the last notification of each identifier is kept, so a
// new one with the same identifier replaces it. Without a session bus or a
// notification server, nothing is shown.
class DBusNotifier final : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void requestPermission() override {}
    // Authorized while a notification server is on the bus.
    QCoro::Task<bool> isAuthorized() override;
    void post(const QString &identifier, const QString &title, const QString &body, Sound sound) override;
    // Linux notifications are never scheduled for later: nothing is pending.
    void withdrawPending(const QStringList &) override {}

private:
    QDBusConnection m_bus;
    QHash<QString, uint> m_serverIds;
};

} // namespace Platform

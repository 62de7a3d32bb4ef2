#pragma once

#include "Platform/notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace Platform {

// Notifications through org.freedesktop.Notifications on the session bus.
// The server's id of the last notification of each identifier is kept, so a
// new one with the same identifier replaces it. The body is escaped only for
// a server that reads it as markup (it lists "body-markup" among its
// capabilities, asked once before the first notification). Without a session
// bus or a notification server, nothing is shown.
class DBusNotifier final : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void requestPermission() override {}
    // Authorized while a notification server is on the bus.
    QCoro::Task<bool> isAuthorized() override;
    void post(const QString &identifier, const QString &title, const QString &body,
              Sound sound = Sound::standard) override;
    // Linux notifications are never scheduled for later: nothing is pending.
    void withdrawPending(const QStringList &) override {}

private:
    struct Notification
    {
        QString identifier;
        QString title;
        QString body;
        Sound sound = Sound::standard;
    };
    void askCapabilities();
    void send(const Notification &notification);

    QDBusConnection m_bus;
    QHash<QString, uint> m_serverIds;
    // Whether the server reads bodies as markup, once it has said.
    std::optional<bool> m_bodyMarkup;
    bool m_asking = false;
    // Posted while the capabilities are asked for, in order.
    QList<Notification> m_waiting;
};

} // namespace Platform

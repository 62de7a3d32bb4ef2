#pragma once

#include "Platform/notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>

namespace Platform {

// Notifications through org.freedesktop.Notifications on the session bus.
// One notification per identifier: the server's id of the last one is kept,
// so a new one with the same identifier replaces it, and a post made while
// the server has not yet told that id (or what it reads) waits for it; of
// several such posts only the last is shown. The body is escaped only for a
// server that reads it as markup (it lists "body-markup" among its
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
        QString title;
        QString body;
        Sound sound = Sound::standard;
    };
    // What the server shows, or is about to show, for one identifier.
    struct Shown
    {
        // The server's id of the last one shown; 0 before the first.
        uint serverId = 0;
        // A Notify call is on its way: its id is not known yet.
        bool sending = false;
        // The latest post not sent yet.
        std::optional<Notification> next;
    };
    void askCapabilities();
    // Sends the identifier's latest post, unless one is on its way.
    void sendNext(const QString &identifier);

    QDBusConnection m_bus;
    QHash<QString, Shown> m_shown;
    // Whether the server reads bodies as markup, once it has said.
    std::optional<bool> m_bodyMarkup;
    bool m_asking = false;
    // The identifiers posted while the capabilities are asked for, in order.
    QStringList m_waiting;
};

} // namespace Platform

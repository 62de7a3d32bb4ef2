/*
 * Shows desktop notifications by calling Notify on the bus without waiting for the answer. Each
 * successful answer brings the server's id, which the next post with the same identifier sends
 * back.
 */
#include "dbusnotifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace Platform {

namespace {
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Servers may read the body as markup: escape it so that it shows as written.
QString plainBody(const QString &body)
{
    return body.toHtmlEscaped();
}
}

DBusNotifier::DBusNotifier(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

QCoro::Task<bool> DBusNotifier::isAuthorized()
{
    if (!m_bus.isConnected())
        co_return false;
    // NameHasOwner starts nothing: a server the bus could launch on demand counts as absent until
    // it runs.
    const QDBusPendingReply<bool> owned = co_await m_bus.interface()->asyncCall(
        QStringLiteral("NameHasOwner"), notificationsService);
    co_return !owned.isError() && owned.value();
}

void DBusNotifier::post(const QString &identifier, const QString &title, const QString &body, Sound sound)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    if (sound == Sound::none)
        hints.insert(QStringLiteral("suppress-sound"), true);
    // Id 0 asks for a new notification. If the server answers 7, the next post for that identifier
    // sends 7 and replaces it. The final -1 leaves the time on screen to the server.
    call << QStringLiteral("Carmadel") << m_serverIds.value(identifier, 0u) << QString() << title
         << plainBody(body) << QStringList() << hints << int(-1);
    // The watcher is a child of this object, which is also the context of the connection, so no
    // late reply reaches a destroyed notifier.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        if (!reply.isError())
            m_serverIds.insert(identifier, reply.value());
        done->deleteLater();
    });
}

} // namespace Platform

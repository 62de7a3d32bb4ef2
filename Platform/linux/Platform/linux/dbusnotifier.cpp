/*
 * Shows notifications over D-Bus, with one Notify call at a time for an identifier. post() stores
 * the text in m_shown and either sends it or, until the server's capabilities are known, queues
 * the identifier in m_waiting and asks for them. The reply to that question flushes the queue
 * through sendNext(), and the reply to a Notify call runs sendNext() again for whatever was posted
 * meanwhile. Replies arrive through the event loop, so posting does not block.
 */
#include "dbusnotifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace Platform {

namespace {
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int callTimeoutMs = 10000;
}

DBusNotifier::DBusNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

QCoro::Task<bool> DBusNotifier::isAuthorized()
{
    if (!m_bus.isConnected())
        co_return false;
    // The question goes to the bus itself, not to the notification server; an error counts as no.
    const QDBusPendingReply<bool> owned
        = co_await m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), notificationsService);
    co_return !owned.isError() && owned.value();
}

void DBusNotifier::post(const QString &identifier, const QString &title, const QString &body, Sound sound)
{
    if (!m_bus.isConnected())
        return;
    m_shown[identifier].next = Notification{title, body, sound};
    // Tests whether the server has answered, not what it said: a known false also sends at once.
    if (m_bodyMarkup) {
        sendNext(identifier);
        return;
    }
    if (!m_waiting.contains(identifier))
        m_waiting.append(identifier);
    askCapabilities();
}

void DBusNotifier::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                             notificationsService, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QStringList> reply = *done;
        done->deleteLater();
        m_asking = false;
        // A server that did not answer is asked again before the next one.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        // After an error m_bodyMarkup is still empty: the waiting posts go out all the same, with
        // their bodies unescaped, and the next post asks again.
        const QStringList waiting = std::exchange(m_waiting, {});
        for (const QString &identifier : waiting)
            sendNext(identifier);
    });
}

void DBusNotifier::sendNext(const QString &identifier)
{
    Shown &shown = m_shown[identifier];
    if (shown.sending || !shown.next)
        return;
    // Taking the post out leaves room for a later one. With A on its way, posts B and C leave only
    // C in next; once A's reply brings id 7, C is sent to replace 7.
    const Notification notification = *std::exchange(shown.next, std::nullopt);
    shown.sending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService, notificationsPath, notificationsService,
                                                       QStringLiteral("Notify"));
    // The body is plain text: a server that reads markup gets it escaped.
    const QString body = m_bodyMarkup.value_or(false) ? notification.body.toHtmlEscaped() : notification.body;
    QVariantMap hints;
    if (notification.sound == Sound::none)
        hints.insert(QStringLiteral("suppress-sound"), true);
    // A serverId of 0 asks for a new notification, any other replaces the one with that id; the
    // final -1 leaves the expiry to the server.
    call << QStringLiteral("Carmadel") << shown.serverId << QString() << notification.title << body << QStringList()
         << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        done->deleteLater();
        // Looked up anew: posts for other identifiers may have rehashed m_shown while the call was
        // out.
        Shown &sent = m_shown[identifier];
        sent.sending = false;
        // A failed call keeps the earlier id, so the next post still names that notification as
        // the one to replace.
        if (!reply.isError())
            sent.serverId = reply.value();
        // A post made meanwhile replaces this one now that its id is known;
        // one made while the capabilities are asked again goes out with the others.
        if (!m_asking)
            sendNext(identifier);
    });
}

} // namespace Platform

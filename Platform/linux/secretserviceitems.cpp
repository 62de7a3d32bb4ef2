/*
 * Searches the Secret Service over D-Bus for items with given attributes and reports whether a
 * match is unlocked, locked or absent, or that no usable answer came. The search uses no member
 * after its wait, so the object may be destroyed while the call is pending.
 */
#include "secretserviceitems.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace Platform {

namespace {
// A service that does not answer a search this fast is not answering.
constexpr int searchTimeoutMs = 2000;
}

SecretServiceItems::SecretServiceItems(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // QtDBus can neither send the attribute map nor read the path lists before their types are
    // registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

QCoro::Task<SecretServiceItems::Found> SecretServiceItems::find(QMap<QString, QString> attributes) const
{
    if (!m_bus.isConnected())
        co_return Found{Presence::noService, {}, {}};
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(servicePath),
                                                       QString::fromLatin1(serviceInterface),
                                                       QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, searchTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        co_return Found{Presence::noService, {}, {}};
    // Reading a list from a value of another type never ends: only two lists
    // of paths are an answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aoao"))
        co_return Found{Presence::noAnswer, {}, {}};
    // The reply lists unlocked paths first, then locked ones. One unlocked and two locked matches
    // give unlocked, none and two give locked, and two empty lists leave absent.
    Found found{Presence::absent, qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)),
                qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1))};
    if (!found.unlocked.isEmpty())
        found.presence = Presence::unlocked;
    else if (!found.locked.isEmpty())
        found.presence = Presence::locked;
    co_return found;
}

} // namespace Platform

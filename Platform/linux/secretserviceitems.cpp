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
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

QCoro::Task<SecretServiceItems::Presence> SecretServiceItems::find(QMap<QString, QString> attributes) const
{
    if (!m_bus.isConnected())
        co_return Presence::noService;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(servicePath),
                                                       QString::fromLatin1(serviceInterface),
                                                       QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, searchTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        co_return Presence::noService;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        co_return Presence::noAnswer;
    const auto paths = [&reply](int index) {
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(index));
    };
    if (!paths(0).isEmpty())
        co_return Presence::unlocked;
    co_return paths(1).isEmpty() ? Presence::absent : Presence::locked;
}

} // namespace Platform

#include "logindreplies.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace Platform::LogindReplies {

namespace {
// The one value of a reply, when the reply is of the signature that value's
// type has. (A reply read from the bus and one made here hold a dictionary
// differently: the first as an argument still to read, the second as a map.)
template <typename T>
std::optional<T> onlyValue(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.arguments().constFirst().metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return reply.arguments().constFirst().value<T>();
}

std::optional<QVariantMap> propertiesOf(const QDBusMessage &reply)
{
    if (auto map = onlyValue<QVariantMap>(reply))
        return map;
    const auto argument = onlyValue<QDBusArgument>(reply);
    if (!argument || argument->currentSignature() != QLatin1StringView("a{sv}"))
        return std::nullopt;
    return qdbus_cast<QVariantMap>(*argument);
}

std::optional<bool> boolean(const QVariantMap &properties, QLatin1StringView name)
{
    const auto found = properties.constFind(name);
    if (found == properties.cend() || found->metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return found->toBool();
}
} // namespace

QString sessionPath(const QDBusMessage &reply)
{
    return onlyValue<QDBusObjectPath>(reply).value_or(QDBusObjectPath()).path();
}

QString displaySession(const QDBusMessage &reply)
{
    const QVariant value = onlyValue<QDBusVariant>(reply).value_or(QDBusVariant()).variant();
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1StringView("(so)"))
        return {};
    QString id;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> id >> path;
    argument.endStructure();
    return id.isEmpty() ? QString() : path.path();
}

SessionState sessionState(const QVariantMap &properties)
{
    return {boolean(properties, QLatin1StringView("LockedHint")), boolean(properties, QLatin1StringView("Active"))};
}

SessionState sessionStateOf(const QDBusMessage &reply)
{
    const std::optional<QVariantMap> properties = propertiesOf(reply);
    return properties ? sessionState(*properties) : SessionState{};
}

} // namespace Platform::LogindReplies

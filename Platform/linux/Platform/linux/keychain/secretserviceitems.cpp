#include "secretserviceitems.h"

#include "Platform/linux/keychain/keychain.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace Platform {

namespace {
// A service that does not answer a search this fast is not answering.
constexpr std::chrono::milliseconds searchTimeout{2000};

QDBusMessage propertyCall(const QString &path, const char *interface, const QString &name)
{
    QDBusMessage get
        = QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName), path,
                                         QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(interface) << name;
    return get;
}

QDBusMessage nameOwnerCall(const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << name;
    return call;
}

// The property a Get call answered, when it answered with one of type T, a
// basic type: D-Bus hands those over as themselves (a container comes as a
// QDBusArgument, which reading as a basic type makes the D-Bus library abort
// the process).
template <typename T>
std::optional<T> propertyIn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v"))
        return std::nullopt;
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}
// The first `bound` object paths of a list of them, or nothing when `value`
// is no such list. The rest is never read.
std::optional<QList<QDBusObjectPath>> pathsIn(const QVariant &value, int bound)
{
    // A reply that never crossed a bus (a call within one connection) holds
    // its list as it was made.
    if (value.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>())
        return value.value<QList<QDBusObjectPath>>().mid(0, bound);
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument list = qvariant_cast<QDBusArgument>(value);
    if (list.currentSignature() != QLatin1String("ao"))
        return std::nullopt;
    QList<QDBusObjectPath> paths;
    list.beginArray();
    while (!list.atEnd() && paths.size() < bound) {
        QDBusObjectPath path;
        list >> path;
        paths.append(path);
    }
    // Ends the reading the array began, wherever it stopped: the reader of the
    // array's elements lives until then.
    list.endArray();
    return paths;
}

// The collections a Get of Collections answered, read no further than one
// past those that are asked about: a longer list tells nothing more.
std::optional<QList<QDBusObjectPath>> collectionsIn(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v"))
        return std::nullopt;
    return pathsIn(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant(),
                   SecretServiceItems::collectionsAsked + 1);
}
} // namespace

SecretServiceItems::SecretServiceItems(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
}

QCoro::Task<SecretServiceItems::Found> SecretServiceItems::find(QMap<QString, QString> attributes,
                                                                QDeadlineTimer deadline) const
{
    if (!m_bus.isConnected())
        co_return Found{Presence::noService, {}, {}};
    const std::optional<int> timeout = timeoutWithin(deadline, searchTimeout);
    if (!timeout)
        co_return Found{Presence::noAnswer, {}, {}};
    QDBusMessage call
        = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(servicePath),
                                         QString::fromLatin1(serviceInterface), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = co_await m_bus.asyncCall(call, *timeout);
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        co_return Found{Presence::noService, {}, {}};
    // Two lists of object paths, and nothing else, is a search result.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aoao"))
        co_return Found{Presence::noAnswer, {}, {}};
    const std::optional<QList<QDBusObjectPath>> unlocked = pathsIn(reply.arguments().at(0), itemsRead);
    const std::optional<QList<QDBusObjectPath>> locked = pathsIn(reply.arguments().at(1), itemsRead);
    if (!unlocked || !locked)
        co_return Found{Presence::noAnswer, {}, {}};
    Found found{Presence::absent, *unlocked, *locked};
    if (!found.unlocked.isEmpty())
        found.presence = Presence::unlocked;
    else if (!found.locked.isEmpty())
        found.presence = Presence::locked;
    else if (!co_await searchesEverything(deadline))
        found.presence = Presence::unseen;
    co_return found;
}

QCoro::Task<bool> SecretServiceItems::searchesEverything(QDeadlineTimer deadline) const
{
    // GNOME Keyring keeps the attributes of a locked keyring readable and
    // searches it; it is the service that also owns its own name.
    std::optional<int> timeout = timeoutWithin(deadline, searchTimeout);
    if (!timeout)
        co_return false;
    const QDBusMessage secrets = co_await m_bus.asyncCall(nameOwnerCall(QString::fromLatin1(serviceName)), *timeout);
    timeout = timeoutWithin(deadline, searchTimeout);
    if (!timeout)
        co_return false;
    const QDBusMessage keyring = co_await m_bus.asyncCall(nameOwnerCall(QStringLiteral("org.gnome.keyring")), *timeout);
    if (secrets.type() == QDBusMessage::ReplyMessage && keyring.type() == QDBusMessage::ReplyMessage
        && secrets.arguments().value(0) == keyring.arguments().value(0))
        co_return true;

    timeout = timeoutWithin(deadline, searchTimeout);
    if (!timeout)
        co_return false;
    const QDBusMessage listed = co_await m_bus.asyncCall(
        propertyCall(QString::fromLatin1(servicePath), serviceInterface, QStringLiteral("Collections")), *timeout);
    const std::optional<QList<QDBusObjectPath>> collections = collectionsIn(listed);
    if (!collections || collections->size() > collectionsAsked)
        co_return false;
    for (const QDBusObjectPath &collection : *collections) {
        timeout = timeoutWithin(deadline, searchTimeout);
        if (!timeout)
            co_return false;
        const QDBusMessage locked = co_await m_bus.asyncCall(
            propertyCall(collection.path(), "org.freedesktop.Secret.Collection", QStringLiteral("Locked")), *timeout);
        if (propertyIn<bool>(locked) != false)
            co_return false;
    }
    co_return true;
}

} // namespace Platform

#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QString>

namespace Platform {

// Asks the Secret Service (org.freedesktop.secrets: GNOME Keyring, KWallet)
// over the session bus where the items with given attributes are. It neither
// unlocks anything nor shows a prompt: SearchItems lists the items of
// unlocked and of locked collections apart, which tells a locked keyring from
// one without the item.
class SecretServiceItems
{
public:
    enum class Presence {
        // In an unlocked collection: readable without a prompt.
        unlocked,
        // Only in locked collections: readable once the user unlocks them.
        locked,
        // In no collection.
        absent,
        // No Secret Service runs (or no session bus): another keychain, if any.
        noService,
        // The Secret Service failed or did not answer in time.
        noAnswer,
    };

    static constexpr const char *serviceName = "org.freedesktop.secrets";
    static constexpr const char *servicePath = "/org/freedesktop/secrets";
    static constexpr const char *serviceInterface = "org.freedesktop.Secret.Service";

    struct Found
    {
        Presence presence = Presence::noAnswer;
        QList<QDBusObjectPath> unlocked;
        QList<QDBusObjectPath> locked;
    };

    explicit SecretServiceItems(QDBusConnection bus);

    QCoro::Task<Found> find(QMap<QString, QString> attributes) const;

private:
    QDBusConnection m_bus;
};

} // namespace Platform

#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QString>

namespace Platform {

// Asks the Secret Service (org.freedesktop.secrets: GNOME Keyring, KWallet)
// over the session bus where the items with given attributes are. It neither
// unlocks anything nor shows a prompt: SearchItems lists the items of
// unlocked and of locked collections apart, which tells a locked keyring from
// one without the item. Not every service searches its locked collections
// (KeePassXC does not), so an empty answer means "absent" only from GNOME
// Keyring, which does, or while every collection is unlocked; a locked one
// might hold the item unseen.
class SecretServiceItems
{
public:
    enum class Presence {
        // In an unlocked collection: readable without a prompt.
        unlocked,
        // Only in locked collections: readable once the user unlocks them.
        locked,
        // In no collection that the service searched, and it searched all.
        absent,
        // No Secret Service runs (or no session bus): another keychain, if any.
        noService,
        // Found nothing, but the service does not search its locked
        // collections and one is locked, or it has more collections than are
        // asked about: one of them may hold the item unseen.
        unseen,
        // The Secret Service failed, did not answer in time or answered
        // something else than a search result.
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

    // A service with more collections than this is not asked whether each
    // is locked: an empty search of it tells nothing.
    static constexpr int collectionsAsked = 32;
    // The items of a search read from each of its two lists; those after
    // are left unread (one item per account is made, a few more may be left
    // by other clients).
    static constexpr int itemsRead = 8;

    explicit SecretServiceItems(QDBusConnection bus);

    // Every answer is waited for until `deadline` at the latest; once it
    // passed the item is noAnswer.
    QCoro::Task<Found> find(QMap<QString, QString> attributes,
                            QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const;

private:
    // True when an empty search result means that no collection holds the
    // item: the service searches locked collections too (GNOME Keyring), or
    // it could tell that every collection is unlocked.
    QCoro::Task<bool> searchesEverything(QDeadlineTimer deadline) const;

    QDBusConnection m_bus;
};

} // namespace Platform

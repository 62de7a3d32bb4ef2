#pragma once

#include "Platform/linux/keychain/keychain.h"
#include "Platform/linux/keychain/secretserviceitems.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>

namespace Platform {

class SecretSession;

// The Secret Service (org.freedesktop.secrets: GNOME Keyring, KeePassXC,
// KWallet's own) over the session bus. Items are laid out as the Qt keychain
// library lays out its text items (schema "org.qt.keychain", attributes
// server, user and type, labelled with the service name, in the default
// collection), so that the items stored before are read and replaced, not
// duplicated.
class SecretServiceKeychain final : public QObject, public Keychain
{
    Q_OBJECT
public:
    explicit SecretServiceKeychain(QDBusConnection bus, std::chrono::milliseconds promptWait = defaultPromptWait);

    QCoro::Task<Item> read(QString account, SecureStore::Prompt prompt) override;
    QCoro::Task<bool> write(QString account, std::optional<QString> value) override;

    // What a search for the item of `account` matches.
    static QMap<QString, QString> searchAttributes(const QString &account);
    // What the item of `account` is stored with.
    static QMap<QString, QString> itemAttributes(const QString &account);

private:
    QCoro::Task<bool> store(QString account, QString value);
    QCoro::Task<bool> remove(QString account);
    QCoro::Task<QDBusObjectPath> defaultCollection();
    QCoro::Task<QDBusMessage> createItem(QDBusObjectPath collection, const SecretSession &session, QString account,
                                         QString value);
    // Unlocks `objects`, showing the service's prompt when it asks for one.
    QCoro::Task<bool> unlock(QList<QDBusObjectPath> objects);
    QCoro::Task<bool> prompted(QDBusMessage reply, int promptArgument);

    QDBusConnection m_bus;
    SecretServiceItems m_items;
    const std::chrono::milliseconds m_promptWait;
};

} // namespace Platform

#pragma once

#include "Platform/linux/secretserviceitems.h"
#include "Platform/securestore.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include <chrono>

namespace Platform {

// The keychain through QtKeychain: the Secret Service on Linux (GNOME Keyring,
// KWallet). The plain-text fallback of QtKeychain is never used. Where no
// Secret Service runs, or it refuses or does not answer, items are
// unavailable and writes report failure.
//
// QtKeychain reports an item it could not unlock (a dismissed prompt, one
// that cannot be shown) as not found; the Secret Service itself tells which
// items exist, locked or not, so only an item it holds in no collection reads
// as not found.
class QtKeychainSecureStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    static constexpr const char *service = "com.carmadel.mac.auth";
    // How long a read waits for the user to answer an unlock prompt.
    static constexpr std::chrono::seconds defaultPromptWait{60};

    explicit QtKeychainSecureStore(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                   std::chrono::milliseconds promptWait = defaultPromptWait);

    QCoro::Task<> load(QStringList accounts, Prompt prompt) override;
    std::optional<QString> get(const QString &account) const override;
    ItemState itemState(const QString &account) const override;
    QCoro::Task<bool> set(std::optional<QString> value, QString account) override;

    // The attributes QtKeychain gives the item of `account`.
    static QMap<QString, QString> attributesOf(const QString &account);

private:
    QCoro::Task<ItemState> read(QString account, Prompt prompt);

    SecretServiceItems m_items;
    const std::chrono::milliseconds m_promptWait;
    QHash<QString, QString> m_values;
    QHash<QString, ItemState> m_states;
};

} // namespace Platform

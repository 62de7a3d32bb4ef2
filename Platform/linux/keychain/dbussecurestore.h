#pragma once

#include "Platform/linux/keychain/keychain.h"
#include "Platform/securestore.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QProcessEnvironment>

#include <memory>

namespace Platform {

// The user's keychain over the session bus: KWallet on a Plasma 5 desktop
// whose wallet service answers, the Secret Service everywhere else (GNOME
// Keyring, KWallet's own, KeePassXC) — where the Qt keychain library kept the
// items before, so that they are found again. Nothing is ever kept in plain
// files: where no keychain runs, or it refuses or does not answer, items are
// unavailable and writes report failure.
class DBusSecureStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    // The keychain is chosen at the first read or write.
    explicit DBusSecureStore(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                             std::chrono::milliseconds promptWait = Keychain::defaultPromptWait);
    ~DBusSecureStore() override;

    QCoro::Task<> load(QStringList accounts, Prompt prompt) override;
    std::optional<QString> get(const QString &account) const override;
    ItemState itemState(const QString &account) const override;
    QCoro::Task<bool> set(std::optional<QString> value, QString account) override;

Q_SIGNALS:
    void keychainChosen();

private:
    QCoro::Task<Keychain *> keychain();

    QDBusConnection m_bus;
    const QProcessEnvironment m_environment;
    const std::chrono::milliseconds m_promptWait;
    std::unique_ptr<Keychain> m_keychain;
    bool m_choosing = false;
    QHash<QString, QString> m_values;
    QHash<QString, ItemState> m_states;
};

} // namespace Platform

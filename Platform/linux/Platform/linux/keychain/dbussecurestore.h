#pragma once

#include "Platform/linux/keychain/keychain.h"
#include "Platform/securestore.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

namespace Platform {

class Settings;

// The user's keychain over the session bus: on Plasma its wallet, then the
// Secret Service; everywhere else the Secret Service (GNOME Keyring, KWallet's
// own, KeePassXC) — where the Qt keychain library kept the items before, so
// that they are found again. Nothing is ever kept in plain files: where no
// keychain runs, or it refuses or does not answer, items are unavailable and
// writes report failure.
//
// Nothing is chosen on a deadline. An item is looked for in every keychain it
// may be in, and is "not found" only when one answered so and every other
// either answered so too or has no service on the bus (and is not where the
// items were written last, which the settings keep). A slow or locked
// keychain leaves the item unavailable. A Secret Service that the daemon of
// another keychain answers as (kwalletd5 owns org.freedesktop.secrets too)
// is that keychain, not a second one: it is left out.
//
// Reads ask the user at most once while the store lives. Writes may ask,
// but after a prompt the user refused or left unanswered (or a write that
// could have asked and failed) none asks again until a keychain tells that it
// opened or a keychain service came up.
class DBusSecureStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    explicit DBusSecureStore(Settings &settings, QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                             std::chrono::milliseconds promptWait = Keychain::defaultPromptWait);
    ~DBusSecureStore() override;

    QCoro::Task<> load(QStringList accounts, Prompt prompt) override;
    std::optional<QString> get(const QString &account) const override;
    ItemState itemState(const QString &account) const override;
    QCoro::Task<bool> write(std::optional<QString> value, QString account, Prompt prompt) override;
    void whenOpened(const void *listener, std::function<void()> opened) override;

private:
    QCoro::Task<Keychain::Item> read(QString account, Prompt prompt);
    QCoro::Task<bool> store(QString value, QString account, Prompt prompt);
    QCoro::Task<bool> remove(QString account, Prompt prompt);
    // The keychains that are themselves now: a Secret Service whose name has
    // the owner of another keychain's name is that keychain.
    QCoro::Task<std::vector<Keychain *>> distinctKeychains() const;
    // Of those, the ones whose service has an owner or can be started.
    QCoro::Task<std::vector<Keychain *>> keychainsThere() const;
    // The unique name that owns `service` on the bus; empty when none does.
    QCoro::Task<QString> ownerOf(QString service) const;
    // The service has an owner on the bus, or the bus can start it.
    QCoro::Task<bool> reachable(QString service) const;
    // Whether an unavailable answer of `keychain` keeps an item from being "not found".
    QCoro::Task<bool> counts(const Keychain &keychain) const;
    void opened();
    // Keeps `value` as the one of `account` (none: forgets it), wiping the
    // one kept before.
    void keep(const QString &account, std::optional<QString> value);

    Settings &m_settings;
    QDBusConnection m_bus;
    std::vector<std::unique_ptr<Keychain>> m_keychains;
    QDBusServiceWatcher m_services;
    QHash<const void *, std::function<void()>> m_opened;
    // The one prompt reads may ask for has been asked for.
    bool m_promptSpent = false;
    // A write that could prompt failed: no write prompts until a keychain opened.
    bool m_writePromptRefused = false;
    QHash<QString, QString> m_values;
    QHash<QString, ItemState> m_states;
};

} // namespace Platform

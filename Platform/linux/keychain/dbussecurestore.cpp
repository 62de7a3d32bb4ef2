/*
 * Keeps keychain items in memory so that get and itemState can answer at once, without the bus.
 * load fills that memory and set updates it after a successful write; both first await keychain(),
 * which picks the keychain on first use. The store may be destroyed during any wait, so each
 * coroutine checks a QPointer to it before using members again.
 */
#include "dbussecurestore.h"

#include "Platform/linux/keychain/keychainchoice.h"
#include "base/diag.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace Platform {

DBusSecureStore::DBusSecureStore(QDBusConnection sessionBus, QProcessEnvironment environment,
                                 std::chrono::milliseconds promptWait)
    : m_bus(std::move(sessionBus))
    , m_environment(std::move(environment))
    , m_promptWait(promptWait)
{
}

DBusSecureStore::~DBusSecureStore() = default;

// The first caller makes the choice and later ones wait for keychainChosen. A waiter whose time
// runs out while the choice is still under way gets null instead of starting a second one.
QCoro::Task<Keychain *> DBusSecureStore::keychain()
{
    QPointer self(this);
    if (m_choosing)
        co_await qCoro(this, &DBusSecureStore::keychainChosen, Keychain::callTimeout);
    if (!self || m_keychain || m_choosing)
        co_return self ? m_keychain.get() : nullptr;
    m_choosing = true;
    std::unique_ptr<Keychain> chosen = co_await chooseKeychain(m_bus, m_environment, m_promptWait);
    if (!self)
        co_return nullptr;
    m_keychain = std::move(chosen);
    m_choosing = false;
    // Emitted last: the woken callers read the keychain and the flag set just above.
    Q_EMIT keychainChosen();
    co_return m_keychain.get();
}

QCoro::Task<> DBusSecureStore::load(QStringList accounts, Prompt prompt)
{
    QPointer self(this);
    Keychain *keychain = co_await this->keychain();
    if (!self)
        co_return;
    for (const QString &account : accounts) {
        Keychain::Item item;
        if (keychain)
            item = co_await keychain->read(account, prompt);
        if (!self)
            co_return;
        // Any other state drops the old value, so get cannot return one that the last load did not
        // find.
        if (item.state == ItemState::found)
            m_values.insert(account, item.value);
        else
            m_values.remove(account);
        m_states.insert(account, item.state);
    }
}

std::optional<QString> DBusSecureStore::get(const QString &account) const
{
    const auto found = m_values.constFind(account);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

SecureStore::ItemState DBusSecureStore::itemState(const QString &account) const
{
    // An account not yet loaded or written counts as unavailable, which is distinct from notFound.
    return m_states.value(account, ItemState::unavailable);
}

QCoro::Task<bool> DBusSecureStore::set(std::optional<QString> value, QString account)
{
    QPointer self(this);
    Keychain *keychain = co_await this->keychain();
    if (!self)
        co_return false;
    bool written = false;
    if (keychain)
        written = co_await keychain->write(account, value);
    if (!self)
        co_return written;
    // After a failed write the remembered value and state stay as they were. The log gets the
    // account, not the value.
    if (!written) {
        Diag::log(QStringLiteral("KEYCHAIN_WRITE_FAILED"), QStringLiteral("account=%1").arg(account));
        co_return false;
    }
    if (value)
        m_values.insert(account, *value);
    else
        m_values.remove(account);
    // Writing no value counts as removal, hence notFound.
    m_states.insert(account, value ? ItemState::found : ItemState::notFound);
    co_return true;
}

} // namespace Platform

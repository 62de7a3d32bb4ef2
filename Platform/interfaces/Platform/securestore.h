#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Platform {

// Text items in the user's keychain under the service "com.carmadel.mac.auth".
// The accounts are read once, before the side that needs them starts, and
// kept in memory; a write changes the kept value only when the keychain took
// it (or, for a deletion, when one of the keychains it may be in deleted it).
class SecureStore
{
public:
    // What the last read of an account found. A keychain that is locked, not
    // running or not answering is unavailable, which is not the same as an
    // account it does not hold. An account never read is unread.
    enum class ItemState { unread, found, notFound, unavailable };
    // Whether a read or write may ask the user to unlock a locked keychain.
    // Reads ask at most once while this store lives; a write or deletion
    // asks when the user acted, never again after a prompt the user refused
    // or left unanswered until the keychain tells that it opened. A prompt
    // is never taken back, and one nobody answers leaves the items
    // unavailable after a bounded wait.
    enum class Prompt { never, allowed };

    virtual ~SecureStore() = default;

    // Reads the accounts into memory; reading again refreshes them. An
    // account that cannot be read reads as nothing.
    virtual QCoro::Task<> load(QStringList accounts, Prompt prompt) = 0;
    virtual std::optional<QString> get(const QString &account) const = 0;
    virtual ItemState itemState(const QString &account) const = 0;
    // Stores `value` under `account`, or deletes the item when there is no
    // value, as the user's own act: it may ask to unlock the keychain.
    QCoro::Task<bool> set(std::optional<QString> value, QString account)
    {
        co_return co_await write(std::move(value), std::move(account), Prompt::allowed);
    }
    // The same, asking the user only when `prompt` allows. False when the
    // keychain refused: the old value is kept, unless a keychain deleted it.
    virtual QCoro::Task<bool> write(std::optional<QString> value, QString account, Prompt prompt) = 0;
    // `opened` runs whenever the keychain may give more than it did: a locked
    // store was opened, a keychain service came up. One callback per
    // `listener`, replacing the one before; an empty one forgets the listener,
    // which must be forgotten before it goes.
    virtual void whenOpened(const void *listener, std::function<void()> opened) = 0;
};

} // namespace Platform

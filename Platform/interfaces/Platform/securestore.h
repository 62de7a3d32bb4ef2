#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Platform {

// Text items in the user's keychain under the service "com.carmadel.mac.auth".
// The accounts are read once, before the side that needs them starts, and
// kept in memory; a write changes the kept value only when the keychain took it.
class SecureStore
{
public:
    // What the last read of an account found. A keychain that is locked, not
    // running or not answering is unavailable, which is not the same as an
    // account it does not hold. An account never read is unread.
    enum class ItemState { unread, found, notFound, unavailable };
    // Whether a read may ask the user to unlock a locked keychain. The user
    // is asked at most once while this store lives; a prompt is never taken
    // back, and one nobody answers leaves the items unavailable after a
    // bounded wait, until the keychain tells that it opened.
    enum class Prompt { never, allowed };

    virtual ~SecureStore() = default;

    // Reads the accounts into memory; reading again refreshes them. An
    // account that cannot be read reads as nothing.
    virtual QCoro::Task<> load(QStringList accounts, Prompt prompt) = 0;
    virtual std::optional<QString> get(const QString &account) const = 0;
    virtual ItemState itemState(const QString &account) const = 0;
    // Stores `value` under `account`, or deletes the item when there is no
    // value. False when the keychain refused: the old value is kept.
    virtual QCoro::Task<bool> set(std::optional<QString> value, QString account) = 0;
    // `opened` runs whenever the keychain may give more than it did: a locked
    // store was opened, a keychain service came up. Replaces the one before.
    virtual void whenOpened(std::function<void()> opened) = 0;
};

} // namespace Platform

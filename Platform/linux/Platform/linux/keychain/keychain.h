#pragma once

#include "Platform/securestore.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace Platform {

// One keychain service of the desktop, spoken to over the session bus: text
// items of one service name, one per account.
class Keychain
{
public:
    struct Item
    {
        SecureStore::ItemState state = SecureStore::ItemState::unavailable;
        QString value;
    };

    // Where credentials are kept: the items' service name and, for each
    // account, the key under it.
    static constexpr const char *service = "com.carmadel.mac.auth";
    // How long a call waits for a service that is up but slow to answer.
    static constexpr std::chrono::seconds callTimeout{20};
    // How long a read or a deletion waits for the service's answers, all its
    // calls together; the time a prompt waits for the user is not counted.
    static constexpr std::chrono::seconds readDeadline{20};
    // How long a read or write waits for the user to answer an unlock prompt.
    // The prompt itself stays: only the user, or the service, ends it.
    static constexpr std::chrono::seconds defaultPromptWait{60};

    virtual ~Keychain() = default;

    // The service's name on the session bus.
    virtual QString serviceName() const = 0;

    // An item the keychain holds but cannot give without a prompt (locked,
    // and `prompt` is never), or after a prompt nobody answered or that was
    // dismissed, is unavailable: only an item it holds nowhere is not found.
    virtual QCoro::Task<Item> read(QString account, SecureStore::Prompt prompt) = 0;
    // How a deletion ended.
    enum class Removal {
        // The item is gone, or was nowhere.
        done,
        // Nothing was found where the keychain can look, but it cannot look
        // into a locked store of its own, which may hold the item unseen.
        unseen,
        // The keychain refused or did not answer, or the user dismissed its
        // prompt.
        failed,
    };

    // Stores `value` under `account`. False when the keychain refused, did
    // not answer, needed a prompt that `prompt` does not allow, or the user
    // dismissed its prompt.
    virtual QCoro::Task<bool> store(QString account, QString value, SecureStore::Prompt prompt) = 0;
    // Deletes the item of `account` (deleting what is not there succeeds).
    // The keychain's answers are waited for as long as a read waits for
    // them; the user's time at a prompt is bounded on its own.
    virtual QCoro::Task<Removal> remove(QString account, SecureStore::Prompt prompt) = 0;
    // `opened` runs when the service tells that a locked store of it opened
    // (the user answered a prompt, or unlocked it elsewhere).
    virtual void whenOpened(std::function<void()> opened) = 0;
};

// How long the next call of a task bounded by `deadline` may wait: what is
// left of it, and at most `longest`. Nothing once the deadline passed.
inline std::optional<int> timeoutWithin(const QDeadlineTimer &deadline, std::chrono::milliseconds longest)
{
    if (deadline.hasExpired())
        return std::nullopt;
    const qint64 left
        = deadline.isForever() ? longest.count() : std::min(deadline.remainingTime(), qint64(longest.count()));
    return int(std::max<qint64>(left, 1));
}

} // namespace Platform

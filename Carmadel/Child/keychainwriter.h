#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace Platform {
class SecureStore;
}

// Writes keychain items one after another, in the order asked, so that a
// later delete can never be overtaken by an earlier write. A refused write is
// logged and leaves what the keychain held.
class KeychainWriter : public QObject
{
public:
    explicit KeychainWriter(Platform::SecureStore &store, QObject *parent = nullptr);

    // Stores `value` under `account`, or deletes the item when there is none.
    // `onStored` runs once the keychain holds the change.
    void write(const QString &account, std::optional<QString> value, std::function<void()> onStored = {});

private:
    struct Write
    {
        QString account;
        std::optional<QString> value;
        std::function<void()> onStored;
    };

    void drain();

    Platform::SecureStore &m_store;
    std::deque<Write> m_queue;
    bool m_running = false;
};

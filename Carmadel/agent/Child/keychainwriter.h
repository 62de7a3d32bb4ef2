#pragma once

#include "Platform/securestore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// Writes keychain items one after another, in the order asked, so that a
// later delete can never be overtaken by an earlier write. A refused write is
// logged and leaves what the keychain held.
class KeychainWriter : public QObject
{
    Q_OBJECT
public:
    explicit KeychainWriter(Platform::SecureStore &store, QObject *parent = nullptr);

    // Stores `value` under `account`, or deletes the item when there is none.
    // `onStored` runs once the keychain holds the change; `refused` when it
    // refused it. The keychain may ask the user to unlock it when `prompt`
    // allows.
    void write(const QString &account, std::optional<QString> value, std::function<void()> onStored = {},
               Platform::SecureStore::Prompt prompt = Platform::SecureStore::Prompt::allowed,
               std::function<void()> refused = {});
    // The same, in its turn after the writes asked before; true once the
    // keychain holds the change, false when it refused it.
    QCoro::Task<bool> written(QString account, std::optional<QString> value);

Q_SIGNALS:
    // One write ended, stored or refused.
    void wrote();

private:
    struct Write
    {
        QString account;
        std::optional<QString> value;
        Platform::SecureStore::Prompt prompt;
        std::function<void(bool stored)> ended;
    };

    void enqueue(Write write);
    void drain();

    Platform::SecureStore &m_store;
    std::deque<Write> m_queue;
    bool m_running = false;
};

/*
 * Both public calls put an entry with its own completion callback into one queue, which a single
 * coroutine empties, one store write at a time. write() reports through callbacks, while written()
 * suspends its caller until its own entry has ended, looking again at each wrote() signal or
 * timeout.
 */
#include "keychainwriter.h"

#include "Platform/securestore.h"
#include "base/diag.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <chrono>
#include <memory>

namespace {
// Longer than the keychain takes to answer or give up on a prompt; a wait
// that runs out only looks again.
constexpr std::chrono::minutes writeWait{2};
}

KeychainWriter::KeychainWriter(Platform::SecureStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

void KeychainWriter::write(const QString &account, std::optional<QString> value, std::function<void()> onStored,
                           Platform::SecureStore::Prompt prompt, std::function<void()> refused)
{
    enqueue({account, std::move(value), prompt,
             [onStored = std::move(onStored), refused = std::move(refused)](bool stored) {
                 const std::function<void()> &ended = stored ? onStored : refused;
                 if (ended)
                     ended();
             }});
}

QCoro::Task<bool> KeychainWriter::written(QString account, std::optional<QString> value)
{
    QPointer self(this);
    // Shared with the queued callback, which can still set it after this coroutine is gone.
    const auto outcome = std::make_shared<std::optional<bool>>();
    enqueue({account, std::move(value), Platform::SecureStore::Prompt::allowed,
             [outcome](bool stored) { *outcome = stored; }});
    // A keychain that answers at once has answered by now.
    while (self && !*outcome)
        co_await qCoro(this, &KeychainWriter::wrote, writeWait);
    // Still unset when the writer was destroyed first; that counts as not stored.
    co_return outcome->value_or(false);
}

void KeychainWriter::enqueue(Write write)
{
    m_queue.push_back(std::move(write));
    // A running drain reaches the new entry by itself; a second one would let two writes overlap.
    if (!m_running)
        drain();
}

void KeychainWriter::drain()
{
    m_running = true;
    [](QPointer<KeychainWriter> self) -> QCoro::Task<> {
        while (self && !self->m_queue.empty()) {
            // Moved into the coroutine first, as the queue can grow during the store's wait.
            Write next = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            const bool stored = co_await self->m_store.write(next.value, next.account, next.prompt);
            if (!self)
                co_return;
            if (!stored)
                Diag::log(QStringLiteral("KEYCHAIN_KEPT"),
                          QStringLiteral("không lưu được mục %1, giữ giá trị cũ").arg(next.account));
            // Runs before wrote(), so that a written() woken by the signal finds its outcome set.
            next.ended(stored);
            Q_EMIT self->wrote();
        }
        if (self)
            self->m_running = false;
    }(QPointer(this));
}

/*
 * Runs keychain writes one at a time: write() queues them, and drain() starts a coroutine that
 * works from the front until the queue is empty.
 */
#include "keychainwriter.h"

#include "Platform/securestore.h"
#include "base/diag.h"

#include <QPointer>

KeychainWriter::KeychainWriter(Platform::SecureStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

void KeychainWriter::write(const QString &account, std::optional<QString> value, std::function<void()> onStored)
{
    m_queue.push_back({account, std::move(value), std::move(onStored)});
    // A running drain picks up the new entry itself; a second one would let writes overlap.
    if (!m_running)
        drain();
}

void KeychainWriter::drain()
{
    m_running = true;
    // The pointer is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would go with the temporary lambda.
    [](QPointer<KeychainWriter> self) -> QCoro::Task<> {
        while (self && !self->m_queue.empty()) {
            Write next = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            const bool stored = co_await self->m_store.set(next.value, next.account);
            if (!self)
                co_return;
            if (!stored)
                Diag::log(QStringLiteral("KEYCHAIN_KEPT"),
                          QStringLiteral("không lưu được mục %1, giữ giá trị cũ").arg(next.account));
            else if (next.onStored)
                next.onStored();
        }
        if (self)
            self->m_running = false;
    }(QPointer(this));
}

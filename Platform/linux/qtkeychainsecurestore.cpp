/*
 * Loads keychain items into memory through asynchronous jobs, then answers reads from that memory
 * alone. A load first searches the Secret Service for each account, because the result decides
 * whether a read may prompt and what a failed read means. A write goes to the keychain first and
 * changes the cached value and state only on success. The coroutines check after a wait that the
 * store still exists before they touch its members.
 */
#include "qtkeychainsecurestore.h"

#include "base/diag.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace Platform {

namespace {
constexpr std::chrono::seconds jobTimeout{20};

// Runs a job to its end: its error, or nothing when the keychain does not
// answer in time. The job deletes itself after it reported.
QCoro::Task<std::optional<QKeychain::Error>> run(QKeychain::Job *job,
                                                 std::chrono::milliseconds timeout = jobTimeout)
{
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    // A timeout does not cancel the job: it runs on and deletes itself once it finishes, so
    // callers must not delete it.
    if (!finished)
        co_return std::nullopt;
    co_return (*finished)->error();
}

// A timeout counts as failure. `accepted` is one further error that the caller takes as success.
QCoro::Task<bool> succeeds(QKeychain::Job *job, QKeychain::Error accepted = QKeychain::NoError)
{
    const std::optional<QKeychain::Error> error = co_await run(job);
    co_return error && (*error == QKeychain::NoError || *error == accepted);
}
}

QtKeychainSecureStore::QtKeychainSecureStore(QDBusConnection sessionBus, std::chrono::milliseconds promptWait)
    : m_items(std::move(sessionBus))
    , m_promptWait(promptWait)
{
}

QMap<QString, QString> QtKeychainSecureStore::attributesOf(const QString &account)
{
    // These must match what QtKeychain writes. With other names the search would miss a locked
    // item, and a read under Prompt::never could then ask for an unlock.
    return {{QStringLiteral("server"), QString::fromLatin1(service)}, {QStringLiteral("user"), account}};
}

QCoro::Task<> QtKeychainSecureStore::load(QStringList accounts, Prompt prompt)
{
    QPointer self(this);
    for (const QString &account : accounts) {
        const ItemState state = co_await read(account, prompt);
        if (!self)
            co_return;
        // A value from an earlier load must not stay behind, or get() would go on returning it.
        if (state != ItemState::found)
            m_values.remove(account);
        m_states.insert(account, state);
    }
}

QCoro::Task<SecureStore::ItemState> QtKeychainSecureStore::read(QString account, Prompt prompt)
{
    QPointer self(this);
    const SecretServiceItems::Presence presence = co_await m_items.find(attributesOf(account));
    if (!self)
        co_return ItemState::unavailable;
    // noService passes the check below and goes on to a read; if that fails, the result is
    // unavailable, never notFound.
    const bool locked = presence == SecretServiceItems::Presence::locked;
    // Reading a locked item asks the user to unlock the keyring; a service
    // that does not answer a search would not answer a read either.
    if ((locked && prompt == Prompt::never) || presence == SecretServiceItems::Presence::noAnswer)
        co_return ItemState::unavailable;

    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(service));
    job->setKey(account);
    QPointer guard(job);
    const std::optional<QKeychain::Error> error = co_await run(job, locked ? m_promptWait : jobTimeout);
    if (!self)
        co_return ItemState::unavailable;
    // The job deletes itself after it reported; read it in the same turn.
    if (error == QKeychain::NoError && guard) {
        m_values.insert(account, guard->textData());
        co_return ItemState::found;
    }
    // QtKeychain also reports an item it could not unlock as not found.
    const bool absent = error == QKeychain::EntryNotFound && presence == SecretServiceItems::Presence::absent;
    // EntryNotFound after the search said locked, as with a dismissed prompt, gives unavailable;
    // the same error after absent gives notFound. A timeout leaves `error` empty, which equals no
    // error code.
    co_return absent ? ItemState::notFound : ItemState::unavailable;
}

std::optional<QString> QtKeychainSecureStore::get(const QString &account) const
{
    const auto found = m_values.constFind(account);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

SecureStore::ItemState QtKeychainSecureStore::itemState(const QString &account) const
{
    // An account that was never loaded or set reads as unavailable, not as notFound.
    return m_states.value(account, ItemState::unavailable);
}

QCoro::Task<bool> QtKeychainSecureStore::set(std::optional<QString> value, QString account)
{
    QPointer self(this);
    bool ok = false;
    // Only a missing value deletes the item; an empty string is written like any other.
    if (value) {
        auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        job->setTextData(*value);
        ok = co_await succeeds(job);
    } else {
        auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        // Deleting an item that is already gone is a success.
        ok = co_await succeeds(job, QKeychain::EntryNotFound);
    }
    if (!self)
        co_return ok;
    if (!ok) {
        Diag::log(QStringLiteral("KEYCHAIN_WRITE_FAILED"), QStringLiteral("account=%1").arg(account));
        co_return false;
    }
    if (value)
        m_values.insert(account, *value);
    else
        m_values.remove(account);
    m_states.insert(account, value ? ItemState::found : ItemState::notFound);
    co_return true;
}

} // namespace Platform

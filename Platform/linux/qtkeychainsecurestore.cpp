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
QCoro::Task<std::optional<QKeychain::Error>> run(QKeychain::Job *job)
{
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, jobTimeout);
    if (!finished)
        co_return std::nullopt;
    co_return (*finished)->error();
}

QCoro::Task<bool> succeeds(QKeychain::Job *job, QKeychain::Error accepted = QKeychain::NoError)
{
    const std::optional<QKeychain::Error> error = co_await run(job);
    co_return error && (*error == QKeychain::NoError || *error == accepted);
}
}

QCoro::Task<> QtKeychainSecureStore::load(QStringList accounts)
{
    QPointer self(this);
    for (const QString &account : accounts) {
        auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        QPointer guard(job);
        const std::optional<QKeychain::Error> error = co_await run(job);
        if (!self)
            co_return;
        // The job deletes itself after it reported; read it in the same turn.
        const bool found = error == QKeychain::NoError && guard;
        if (found)
            m_values.insert(account, guard->textData());
        else
            m_values.remove(account);
        m_states.insert(account,
                        found                                   ? ItemState::found
                            : error == QKeychain::EntryNotFound ? ItemState::notFound
                                                                : ItemState::unavailable);
    }
}

std::optional<QString> QtKeychainSecureStore::get(const QString &account) const
{
    const auto found = m_values.constFind(account);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

SecureStore::ItemState QtKeychainSecureStore::itemState(const QString &account) const
{
    return m_states.value(account, ItemState::unavailable);
}

QCoro::Task<bool> QtKeychainSecureStore::set(std::optional<QString> value, QString account)
{
    QPointer self(this);
    bool ok = false;
    if (value) {
        auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        job->setTextData(*value);
        ok = co_await succeeds(job);
    } else {
        auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(service));
        job->setKey(account);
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

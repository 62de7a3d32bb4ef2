#include "qtkeychainsecurestore.h"

#include "base/diag.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace Platform {

namespace {
constexpr std::chrono::seconds jobTimeout{20};

// Runs a job to its end. False on an error other than the accepted one, or
// when the keychain does not answer in time.
QCoro::Task<bool> run(QKeychain::Job *job, QKeychain::Error accepted = QKeychain::NoError)
{
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, jobTimeout);
    if (!finished)
        co_return false;
    const QKeychain::Error error = (*finished)->error();
    co_return error == QKeychain::NoError || error == accepted;
}
}

QCoro::Task<> QtKeychainSecureStore::load(QStringList accounts)
{
    QPointer self(this);
    for (const QString &account : accounts) {
        auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        QPointer guard(job);
        const bool ok = co_await run(job);
        if (!self)
            co_return;
        // The job deletes itself after it reported; read it in the same turn.
        if (ok && guard)
            m_values.insert(account, guard->textData());
        else
            m_values.remove(account);
    }
}

std::optional<QString> QtKeychainSecureStore::get(const QString &account) const
{
    const auto found = m_values.constFind(account);
    return found == m_values.constEnd() ? std::nullopt : std::optional(*found);
}

QCoro::Task<bool> QtKeychainSecureStore::set(std::optional<QString> value, QString account)
{
    QPointer self(this);
    bool ok = false;
    if (value) {
        auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        job->setTextData(*value);
        ok = co_await run(job);
    } else {
        auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(service));
        job->setKey(account);
        ok = co_await run(job, QKeychain::EntryNotFound);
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
    co_return true;
}

} // namespace Platform

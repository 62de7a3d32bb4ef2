/*
 * Separates stored items from the loaded copies that get() returns. A value placed in the store
 * directly becomes visible only after load(), whereas a successful set() updates both layers at
 * once.
 */
#include "fakesecurestore.h"

namespace Platform {

QCoro::Task<> FakeSecureStore::load(QStringList accounts)
{
    for (const QString &account : accounts) {
        if (const auto value = stored(account))
            m_loaded.insert(account, *value);
        else
            m_loaded.remove(account);
    }
    co_return;
}

std::optional<QString> FakeSecureStore::get(const QString &account) const
{
    const auto found = m_loaded.constFind(account);
    return found == m_loaded.constEnd() ? std::nullopt : std::optional(*found);
}

QCoro::Task<bool> FakeSecureStore::set(std::optional<QString> value, QString account)
{
    // Tested before either layer is touched, so a failed write keeps the old value in both.
    if (m_failsWrites)
        co_return false;
    // No value deletes the account; an empty string is still a value and is stored.
    if (value) {
        m_stored.insert(account, *value);
        m_loaded.insert(account, *value);
    } else {
        m_stored.remove(account);
        m_loaded.remove(account);
    }
    co_return true;
}

std::optional<QString> FakeSecureStore::stored(const QString &account) const
{
    const auto found = m_stored.constFind(account);
    return found == m_stored.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace Platform

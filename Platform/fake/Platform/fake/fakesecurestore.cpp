#include "fakesecurestore.h"

namespace Platform {

QCoro::Task<> FakeSecureStore::load(QStringList accounts, Prompt prompt)
{
    ++m_loads;
    if (prompt == Prompt::allowed)
        ++m_promptingLoads;
    for (const QString &account : accounts) {
        const auto value = m_unavailable ? std::nullopt : stored(account);
        if (value)
            m_loaded.insert(account, *value);
        else
            m_loaded.remove(account);
        m_states.insert(account,
                        m_unavailable ? ItemState::unavailable
                            : value   ? ItemState::found
                                      : ItemState::notFound);
    }
    co_return;
}

SecureStore::ItemState FakeSecureStore::itemState(const QString &account) const
{
    return m_states.value(account, ItemState::unread);
}

void FakeSecureStore::open()
{
    m_unavailable = false;
    if (m_opened)
        m_opened();
}

std::optional<QString> FakeSecureStore::get(const QString &account) const
{
    const auto found = m_loaded.constFind(account);
    return found == m_loaded.constEnd() ? std::nullopt : std::optional(*found);
}

QCoro::Task<bool> FakeSecureStore::set(std::optional<QString> value, QString account)
{
    if (m_failsWrites || m_unavailable)
        co_return false;
    if (value) {
        m_stored.insert(account, *value);
        m_loaded.insert(account, *value);
    } else {
        m_stored.remove(account);
        m_loaded.remove(account);
    }
    m_states.insert(account, value ? ItemState::found : ItemState::notFound);
    co_return true;
}

std::optional<QString> FakeSecureStore::stored(const QString &account) const
{
    const auto found = m_stored.constFind(account);
    return found == m_stored.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace Platform

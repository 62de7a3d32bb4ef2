/*
 * Models a keychain in two layers: the stored items, and the loaded copies that get() reads.
 * load() refreshes the copies and the state of the accounts it is given, and write() changes both
 * layers together. Listeners registered with whenOpened() hear of an opening but get no values
 * from it; they have to load again.
 */
#include "fakesecurestore.h"

namespace Platform {

QCoro::Task<> FakeSecureStore::load(QStringList accounts, Prompt prompt)
{
    ++m_loads;
    if (prompt == Prompt::allowed)
        ++m_promptingLoads;
    for (const QString &account : accounts) {
        // While unavailable, the loaded copy is dropped too, so get() answers nothing even for an
        // account read earlier; the stored item stays for a later load.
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
    // An account that was neither loaded nor successfully written has no entry and reads as
    // unread.
    return m_states.value(account, ItemState::unread);
}

// Keeps one callback per listener, the newest replacing the last; an empty function unregisters.
// The pointer serves only as a key and is not dereferenced.
void FakeSecureStore::whenOpened(const void *listener, std::function<void()> opened)
{
    if (opened)
        m_opened[listener] = std::move(opened);
    else
        m_opened.remove(listener);
}

void FakeSecureStore::open()
{
    // Cleared before the listeners hear, so a load from a callback already finds the stored items.
    m_unavailable = false;
    tellOpened();
}

void FakeSecureStore::tellOpened()
{
    // A listener may forget itself, or another, as it hears.
    const QList<const void *> listeners = m_opened.keys();
    // Walks a snapshot of the keys: a listener removed meanwhile yields an empty function and is
    // skipped, and one added meanwhile is not called this time.
    for (const void *listener : listeners) {
        // A copy: the callback may replace itself.
        if (const std::function<void()> callback = m_opened.value(listener))
            callback();
    }
}

std::optional<QString> FakeSecureStore::get(const QString &account) const
{
    const auto found = m_loaded.constFind(account);
    return found == m_loaded.constEnd() ? std::nullopt : std::optional(*found);
}

QCoro::Task<bool> FakeSecureStore::write(std::optional<QString> value, QString account, Prompt prompt)
{
    if (prompt == Prompt::allowed)
        ++m_promptingWrites;
    // Refused before anything changes: stored item, loaded copy and state stay as they were,
    // though the prompt has been counted.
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

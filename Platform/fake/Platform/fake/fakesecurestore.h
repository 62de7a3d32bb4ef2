#pragma once

#include "Platform/securestore.h"

#include <QHash>

namespace Platform {

// The keychain in memory; writes can be made to fail and the whole keychain
// unavailable (as when it is locked), then opened again.
class FakeSecureStore final : public SecureStore
{
public:
    QCoro::Task<> load(QStringList accounts, Prompt prompt) override;
    std::optional<QString> get(const QString &account) const override;
    ItemState itemState(const QString &account) const override;
    QCoro::Task<bool> write(std::optional<QString> value, QString account, Prompt prompt) override;
    void whenOpened(const void *listener, std::function<void()> opened) override;

    // What the keychain itself holds (load() copies it into memory).
    void setStored(const QString &account, const QString &value) { m_stored.insert(account, value); }
    std::optional<QString> stored(const QString &account) const;
    void setFailsWrites(bool fails) { m_failsWrites = fails; }
    // While unavailable, loads read nothing and writes fail.
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    // The user unlocks the keychain: it is available again and says so.
    void open();
    // The keychain says that it opened, and gives no more than before.
    void tellOpened();
    int loadCount() const { return m_loads; }
    // Loads that were allowed to prompt.
    int promptingLoads() const { return m_promptingLoads; }
    // Writes that were allowed to prompt.
    int promptingWrites() const { return m_promptingWrites; }

private:
    QHash<QString, QString> m_stored;
    QHash<QString, QString> m_loaded;
    QHash<QString, ItemState> m_states;
    bool m_failsWrites = false;
    bool m_unavailable = false;
    int m_loads = 0;
    int m_promptingLoads = 0;
    int m_promptingWrites = 0;
    QHash<const void *, std::function<void()>> m_opened;
};

} // namespace Platform

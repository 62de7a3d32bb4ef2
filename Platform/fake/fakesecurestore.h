#pragma once

#include "Platform/securestore.h"

#include <QHash>

namespace Platform {

// The keychain in memory; writes can be made to fail and the whole keychain
// unavailable (as when it is locked).
class FakeSecureStore final : public SecureStore
{
public:
    QCoro::Task<> load(QStringList accounts, Prompt prompt) override;
    std::optional<QString> get(const QString &account) const override;
    ItemState itemState(const QString &account) const override;
    QCoro::Task<bool> set(std::optional<QString> value, QString account) override;

    // What the keychain itself holds (load() copies it into memory).
    void setStored(const QString &account, const QString &value) { m_stored.insert(account, value); }
    std::optional<QString> stored(const QString &account) const;
    void setFailsWrites(bool fails) { m_failsWrites = fails; }
    // While unavailable, loads read nothing and writes fail.
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    int loadCount() const { return m_loads; }

private:
    QHash<QString, QString> m_stored;
    QHash<QString, QString> m_loaded;
    QHash<QString, ItemState> m_states;
    bool m_failsWrites = false;
    bool m_unavailable = false;
    int m_loads = 0;
};

} // namespace Platform

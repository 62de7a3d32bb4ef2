#pragma once

#include "Platform/securestore.h"

#include <QHash>

namespace Platform {

// The keychain in memory; writes can be made to fail.
class FakeSecureStore final : public SecureStore
{
public:
    QCoro::Task<> load(QStringList accounts) override;
    std::optional<QString> get(const QString &account) const override;
    QCoro::Task<bool> set(std::optional<QString> value, QString account) override;

    // What the keychain itself holds (load() copies it into memory).
    void setStored(const QString &account, const QString &value) { m_stored.insert(account, value); }
    std::optional<QString> stored(const QString &account) const;
    void setFailsWrites(bool fails) { m_failsWrites = fails; }

private:
    QHash<QString, QString> m_stored;
    QHash<QString, QString> m_loaded;
    bool m_failsWrites = false;
};

} // namespace Platform

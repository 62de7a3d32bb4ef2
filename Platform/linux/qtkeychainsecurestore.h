#pragma once

#include "Platform/securestore.h"

#include <QHash>
#include <QObject>

namespace Platform {

// The keychain through QtKeychain: the Secret Service on Linux (GNOME Keyring,
// KWallet). The plain-text fallback of QtKeychain is never used. Where no
// Secret Service runs, or it refuses or does not answer, items are
// unavailable and writes report failure.
class QtKeychainSecureStore final : public QObject, public SecureStore
{
    Q_OBJECT
public:
    static constexpr const char *service = "com.carmadel.mac.auth";

    QCoro::Task<> load(QStringList accounts) override;
    std::optional<QString> get(const QString &account) const override;
    ItemState itemState(const QString &account) const override;
    QCoro::Task<bool> set(std::optional<QString> value, QString account) override;

private:
    QHash<QString, QString> m_values;
    QHash<QString, ItemState> m_states;
};

} // namespace Platform

#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>

#include <optional>

namespace Platform {

// A secret as the Secret Service passes it: the session it is encrypted for,
// the encryption's parameters (the AES initialisation vector), the value and
// its content type.
struct SecretValue
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret);
const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret);

// A session with the Secret Service through which secrets travel over the
// bus. Secrets are encrypted with a key agreed by Diffie-Hellman (the 1024-bit
// MODP group, HKDF-SHA256, AES-128-CBC); only a service that answers that it
// offers no encryption gets them in the clear, as every client of it does; a
// failure on this side opens no session at all. The session is closed when
// this object goes.
class SecretSession
{
public:
    static constexpr const char *textContentType = "text/plain";

    SecretSession(SecretSession &&other) noexcept;
    SecretSession &operator=(SecretSession &&) = delete;
    ~SecretSession();

    // Nothing when the service refuses both kinds of session or does not answer.
    static QCoro::Task<std::optional<SecretSession>> open(QDBusConnection bus);

    // Nothing when encryption fails. The plain bytes made on the way are wiped.
    std::optional<SecretValue> encrypt(const QString &text) const;
    // Nothing when the secret is not for this session or does not decrypt.
    // The plain bytes (the value itself in a session without encryption) are
    // wiped.
    std::optional<QString> decrypt(SecretValue secret) const;

    QDBusObjectPath path() const { return m_path; }

private:
    SecretSession(QDBusConnection bus, QDBusObjectPath path, QByteArray aesKey);

    // Overwrites `bytes` and empties them.
    static void wipe(QByteArray &bytes);

    QDBusConnection m_bus;
    QDBusObjectPath m_path;
    // Empty for a session without encryption.
    QByteArray m_aesKey;
};

} // namespace Platform

Q_DECLARE_METATYPE(Platform::SecretValue)

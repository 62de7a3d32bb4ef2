#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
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

    // A session the service opened at `path`, with the key agreed for it
    // (empty for a session without encryption).
    SecretSession(QDBusConnection bus, QDBusObjectPath path, QByteArray aesKey);
    SecretSession(SecretSession &&other) noexcept;
    SecretSession &operator=(SecretSession &&) = delete;
    ~SecretSession();

    // Nothing when the service refuses both kinds of session or does not
    // answer by `deadline`.
    static QCoro::Task<std::optional<SecretSession>>
    open(QDBusConnection bus, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // Nothing when encryption fails. The plain bytes made on the way are wiped.
    std::optional<SecretValue> encrypt(const QString &text) const;
    // Nothing when the secret is not for this session or does not decrypt.
    // The plain bytes (the value itself in a session without encryption) are
    // wiped.
    std::optional<QString> decrypt(SecretValue secret) const;
    // The secret of the service's reply to GetSecret, decrypted: nothing for
    // a failed call, a reply that holds anything else than one secret, or a
    // secret that does not decrypt.
    std::optional<QString> secretIn(const QDBusMessage &reply) const;

    QDBusObjectPath path() const { return m_path; }

    // Overwrites `bytes` and empties them. A copy that shares them gets its
    // own first: only these are wiped.
    static void wipe(QByteArray &bytes);
    // Overwrites bytes that were sent where they are, in the sent message
    // that still shares them, and empties them.
    static void wipeSent(QByteArray &bytes);

private:
    QDBusConnection m_bus;
    QDBusObjectPath m_path;
    // Empty for a session without encryption.
    QByteArray m_aesKey;
};

} // namespace Platform

Q_DECLARE_METATYPE(Platform::SecretValue)

// The Secret Service's answer to GetSecret as a read decodes it: the reply,
// from the stand-in service (see dbusstandin.h for how the first part of the
// input becomes replies), and the secret it carries, decrypted by a session
// with or without encryption. The stand-in's replies are never one secret,
// so none yields a value; the secret itself is made of the rest of the
// input: its session, its parameters and its bytes. A secret decrypts only
// for its own session; a session without encryption gives the bytes as they
// are; an encrypted one gives back what it encrypted, and anything else that
// decrypts, as text.
#include "dbusstandin.h"
#include "fuzzsupport.h"

#include "Platform/linux/keychain/secretsession.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroTask>

using Platform::SecretSession;
using Platform::SecretValue;

namespace {

const QDBusObjectPath ownPath(QStringLiteral("/org/freedesktop/secrets/session/s1"));

// The sessions of the whole run: one without encryption, one with a fixed
// key. Their connection is none: closing them calls nobody.
const SecretSession &session(bool encrypted)
{
    static const SecretSession plain(QDBusConnection(QString()), ownPath, {});
    static const SecretSession aes(QDBusConnection(QString()), ownPath, QByteArray("0123456789abcdef"));
    return encrypted ? aes : plain;
}

QCoro::Task<QDBusMessage> getSecret(QDBusConnection bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/collection/login/1"),
        QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("GetSecret"));
    get << QVariant::fromValue(ownPath);
    co_return co_await bus.asyncCall(get);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> parts = Fuzz::parts(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), 4);
    Fuzz::DBusStandIn &service = Fuzz::DBusStandIn::instance();
    service.answerWith(parts[0]);
    const QDBusMessage reply = QCoro::waitFor(getSecret(service.client()));
    const bool encrypted = !parts[1].isEmpty() && (parts[1][0] & 1);
    FUZZ_CHECK(!session(encrypted).secretIn(reply));

    // The secret: its own session or another, the parameters and the bytes.
    const QDBusObjectPath path
        = parts[1].size() > 1 && (parts[1][1] & 1) ? QDBusObjectPath(QStringLiteral("/other")) : ownPath;
    const SecretValue secret{path, parts[2], parts[3], QStringLiteral("text/plain")};
    const std::optional<QString> read = session(encrypted).decrypt(secret);
    if (path != ownPath) {
        FUZZ_CHECK(!read);
        return 0;
    }
    if (!encrypted) {
        FUZZ_CHECK(read == QString::fromUtf8(parts[3]));
        return 0;
    }
    // Whole blocks of a 16-byte initialisation vector decrypt, or nothing does.
    FUZZ_CHECK(!read || (parts[2].size() == 16 && parts[3].size() % 16 == 0 && !parts[3].isEmpty()));
    // What this session encrypts, it decrypts.
    const QString text = QString::fromUtf8(parts[3]);
    const std::optional<SecretValue> sent = session(true).encrypt(text);
    FUZZ_CHECK(sent && sent->session == ownPath && sent->parameters.size() == 16 && sent->value.size() % 16 == 0);
    FUZZ_CHECK(session(true).decrypt(*sent) == text);
    return 0;
}

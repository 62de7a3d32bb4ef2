/*
 * Opens an encrypted or plain session with the Secret Service and turns text into the secrets that
 * travel through it, and back. SecretSession::open makes a key pair, sends the public half,
 * derives an AES key from the service's half and hands both path and key to a SecretSession; an
 * empty key marks a plain session from then on. encrypt and decrypt branch on that key, and
 * secretIn checks a reply's shape before it decrypts. The helpers report failure by a null
 * pointer, an empty array or an empty optional, so each step can test the one before it. The
 * object owns the service's session and closes it when destroyed.
 */
#include "secretsession.h"

#include "Platform/linux/keychain/keychain.h"
#include "Platform/linux/keychain/secretserviceitems.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <memory>

namespace Platform {

// The order of the fields is the wire format: object path, two byte arrays and a string give the
// signature (oayays), which secretIn compares with. The reading operator below must keep the same
// order.
QDBusArgument &operator<<(QDBusArgument &argument, const SecretValue &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SecretValue &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace {
// The cap handed to timeoutWithin, with the caller's deadline, for each OpenSession call.
constexpr std::chrono::milliseconds sessionTimeout{5000};
// 1024 bits / 8: the length of the prime, and so of a public value and of the shared secret when
// padded.
constexpr int primeBytes = 128;
constexpr int aesKeyBytes = 16;
// Also the length of the initialisation vector, which in CBC is one block.
constexpr int aesBlockBytes = 16;
// Names the exact steps that agreedKey and aes carry out; both sides must follow the same ones, so
// neither can change alone.
const char *const encryptedAlgorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

// The free function is a template argument, so the deleter holds no state and one definition
// serves every OpenSSL type below.
template <auto Free>
struct Deleter
{
    template <typename T>
    void operator()(T *pointer) const
    {
        Free(pointer);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;

auto bytes(QByteArray &array)
{
    // data() detaches a shared array first, so writing through this pointer leaves other copies as
    // they were.
    return reinterpret_cast<unsigned char *>(array.data());
}
auto bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// A Diffie-Hellman key of the second Oakley group (generator 2), or of its
// peer when built from the peer's public value.
Key groupKey(const BIGNUM *publicValue, int selection)
{
    // Called with a null argument, this allocates a number that the caller owns.
    const Number prime(BN_get_rfc2409_prime_1024(nullptr));
    const Number generator(BN_new());
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    // The builder keeps pointers to these numbers and reads them in OSSL_PARAM_BLD_to_param, so
    // they must live until that call.
    if (!prime || !generator || !builder || !BN_set_word(generator.get(), 2)
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_P, prime.get())
        || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_FFC_G, generator.get())
        || (publicValue && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, publicValue)))
        return nullptr;
    const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY *key = nullptr;
    // `selection` tells which parts to import: the parameters alone for a group to generate from,
    // or the public value too for a peer.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0
        || EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) <= 0)
        return nullptr;
    return Key(key);
}

Key newPrivateKey()
{
    // Generation needs a key that already carries the group, so a parameters-only key comes first
    // and the key pair is made from its context.
    const Key group = groupKey(nullptr, EVP_PKEY_KEY_PARAMETERS);
    const KeyContext context(group ? EVP_PKEY_CTX_new_from_pkey(nullptr, group.get(), nullptr) : nullptr);
    EVP_PKEY *key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_generate(context.get(), &key) <= 0)
        return nullptr;
    return Key(key);
}

QByteArray publicValue(EVP_PKEY *key)
{
    // Left null, so that OpenSSL allocates the number; `owned` frees it.
    BIGNUM *value = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PUB_KEY, &value) <= 0)
        return {};
    const Number owned(value);
    QByteArray out(primeBytes, Qt::Uninitialized);
    // Pads with zeros on the left to 128 bytes, so a value that happens to be short still has the
    // full length. A value that does not fit gives an empty array, which open takes as failure.
    return BN_bn2binpad(value, bytes(out), primeBytes) == primeBytes ? out : QByteArray();
}

// The AES key both sides derive: HKDF-SHA256 (no salt, no info) over the
// shared secret written out to the prime's length.
QByteArray agreedKey(EVP_PKEY *own, const QByteArray &peerValue)
{
    const Number peerNumber(BN_bin2bn(bytes(peerValue), int(peerValue.size()), nullptr));
    const Key peer = peerNumber ? groupKey(peerNumber.get(), EVP_PKEY_PUBLIC_KEY) : nullptr;
    const KeyContext exchange(peer ? EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr) : nullptr);
    QByteArray shared(primeBytes, Qt::Uninitialized);
    size_t sharedSize = size_t(shared.size());
    // Padding keeps the leading zero bytes of the shared secret. Without it about one exchange in
    // 256 would give 127 bytes or fewer, and the size check would refuse it.
    if (!exchange || EVP_PKEY_derive_init(exchange.get()) <= 0 || EVP_PKEY_CTX_set_dh_pad(exchange.get(), 1) <= 0
        || EVP_PKEY_derive_set_peer(exchange.get(), peer.get()) <= 0
        || EVP_PKEY_derive(exchange.get(), bytes(shared), &sharedSize) <= 0 || sharedSize != primeBytes)
        return {};

    const KeyContext kdf(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    QByteArray key(aesKeyBytes, Qt::Uninitialized);
    size_t keySize = size_t(key.size());
    const bool derived = kdf && EVP_PKEY_derive_init(kdf.get()) > 0
        && EVP_PKEY_CTX_set_hkdf_md(kdf.get(), EVP_sha256()) > 0
        && EVP_PKEY_CTX_set1_hkdf_key(kdf.get(), bytes(shared), int(shared.size())) > 0
        && EVP_PKEY_derive(kdf.get(), bytes(key), &keySize) > 0 && keySize == aesKeyBytes;
    // Done whether or not the derivation worked, since the AES key can be computed again from
    // these bytes.
    OPENSSL_cleanse(shared.data(), size_t(shared.size()));
    return derived ? key : QByteArray();
}

// AES-128-CBC with PKCS#7 padding, one way or the other.
std::optional<QByteArray> aes(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    const CipherContext context(EVP_CIPHER_CTX_new());
    // OpenSSL reads 16 bytes from each pointer without knowing the arrays' sizes. The vector comes
    // from the service when decrypting, so its length must be checked here.
    if (!context || key.size() != aesKeyBytes || iv.size() != aesBlockBytes
        || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) <= 0)
        return std::nullopt;
    // Room for the padding, which adds 1 to 16 bytes. Encrypting 20 bytes takes a buffer of 36:
    // the update writes 16, the final step 16 more, and the output is cut to 32.
    QByteArray output(input.size() + aesBlockBytes, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), bytes(output), &written, bytes(input), int(input.size())) <= 0
        || EVP_CipherFinal_ex(context.get(), bytes(output) + written, &last) <= 0) {
        // When decrypting, the output may already hold plain text by the time the padding turns
        // out wrong.
        OPENSSL_cleanse(output.data(), size_t(output.size()));
        return std::nullopt;
    }
    output.truncate(written + last);
    return output;
}

QDBusMessage openSessionCall(const QString &algorithm, const QVariant &input)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(SecretServiceItems::serviceName), QString::fromLatin1(SecretServiceItems::servicePath),
        QString::fromLatin1(SecretServiceItems::serviceInterface), QStringLiteral("OpenSession"));
    // The method's second argument is a D-Bus variant; without the QDBusVariant wrapper the value
    // would be sent as its bare type.
    call << algorithm << QVariant::fromValue(QDBusVariant(input));
    return call;
}

bool isSession(const QDBusMessage &reply)
{
    // The arguments are the service's output and the session's path. The count is tested before
    // at(1), which must not be called on a shorter list.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2
        && reply.arguments().at(1).canConvert<QDBusObjectPath>();
}
} // namespace

SecretSession::SecretSession(QDBusConnection bus, QDBusObjectPath path, QByteArray aesKey)
    : m_bus(std::move(bus))
    , m_path(std::move(path))
    , m_aesKey(std::move(aesKey))
{
}

// Empties the path and key of `other`, so that its destructor does not close the session that now
// belongs to this object.
SecretSession::SecretSession(SecretSession &&other) noexcept
    : m_bus(std::move(other.m_bus))
    , m_path(std::exchange(other.m_path, QDBusObjectPath()))
    , m_aesKey(std::exchange(other.m_aesKey, QByteArray()))
{
}

SecretSession::~SecretSession()
{
    wipe(m_aesKey);
    if (m_path.path().isEmpty())
        return;
    // Sent without waiting for an answer, so the destructor does not block.
    m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(SecretServiceItems::serviceName), m_path.path(),
                                                   QStringLiteral("org.freedesktop.Secret.Session"),
                                                   QStringLiteral("Close")));
}

QCoro::Task<std::optional<SecretSession>> SecretSession::open(QDBusConnection bus, QDeadlineTimer deadline)
{
    // Must run before a SecretValue is put into a message or read from one.
    qDBusRegisterMetaType<SecretValue>();
    // A key that cannot be made here (a crypto policy that refuses the
    // group) ends the session before any secret travels: only the service
    // may say that it offers no encryption.
    const Key own = newPrivateKey();
    const QByteArray ownValue = own ? publicValue(own.get()) : QByteArray();
    std::optional<int> timeout = timeoutWithin(deadline, sessionTimeout);
    if (ownValue.isEmpty() || !timeout)
        co_return std::nullopt;
    const QDBusMessage reply
        = co_await bus.asyncCall(openSessionCall(QString::fromLatin1(encryptedAlgorithm), ownValue), *timeout);
    if (isSession(reply)) {
        const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1));
        const QByteArray peer = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toByteArray();
        QByteArray key = agreedKey(own.get(), peer);
        // Built before the key is checked: the service has opened its session by now, and if no
        // key was agreed, the early return destroys this object and so closes it.
        SecretSession session(bus, path, std::move(key));
        if (session.m_aesKey.isEmpty())
            co_return std::nullopt;
        co_return std::optional(std::move(session));
    }
    // Worked out again, because the first call has used up part of the time before the deadline.
    timeout = timeoutWithin(deadline, sessionTimeout);
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NotSupported") || !timeout)
        co_return std::nullopt;
    const QDBusMessage plain = co_await bus.asyncCall(openSessionCall(QStringLiteral("plain"), QString()), *timeout);
    if (!isSession(plain))
        co_return std::nullopt;
    co_return std::optional(SecretSession(bus, qvariant_cast<QDBusObjectPath>(plain.arguments().at(1)), {}));
}

std::optional<SecretValue> SecretSession::encrypt(const QString &text) const
{
    SecretValue secret{m_path, {}, text.toUtf8(), QString::fromLatin1(textContentType)};
    if (m_aesKey.isEmpty())
        return secret;
    // A fresh random vector for each secret, so that equal texts do not give equal ciphertexts.
    secret.parameters.resize(aesBlockBytes);
    const std::optional<QByteArray> encrypted = RAND_bytes(bytes(secret.parameters), aesBlockBytes) == 1
        ? aes(true, m_aesKey, secret.parameters, secret.value)
        : std::nullopt;
    // Comes before the ciphertext is assigned: the assignment would let go of the plain bytes
    // without overwriting them.
    wipe(secret.value);
    if (!encrypted)
        return std::nullopt;
    secret.value = *encrypted;
    return secret;
}

std::optional<QString> SecretSession::decrypt(SecretValue secret) const
{
    // A secret made for another session was encrypted with another key, so it is refused before
    // any decryption.
    if (secret.session != m_path) {
        wipe(secret.value);
        return std::nullopt;
    }
    if (m_aesKey.isEmpty()) {
        QString text = QString::fromUtf8(secret.value);
        wipe(secret.value);
        return text;
    }
    std::optional<QByteArray> plain = aes(false, m_aesKey, secret.parameters, secret.value);
    if (!plain)
        return std::nullopt;
    QString text = QString::fromUtf8(*plain);
    wipe(*plain);
    return text;
}

std::optional<QString> SecretSession::secretIn(const QDBusMessage &reply) const
{
    // One secret, and nothing else, is an answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("(oayays)"))
        return std::nullopt;
    // The signature check above guarantees that there is a first argument and that it has the
    // structure the cast reads.
    return decrypt(qdbus_cast<SecretValue>(reply.arguments().constFirst()));
}

void SecretSession::wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is used because a plain memset just before the bytes are dropped may be
    // optimised away.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void SecretSession::wipeSent(QByteArray &bytes)
{
    // Not detached first, which would wipe a copy: the message Qt keeps of a
    // call until its watcher goes shares them, and it is marshalled already.
    // Bytes without capacity are raw or static data, not made here.
    if (bytes.capacity() > 0)
        OPENSSL_cleanse(const_cast<char *>(bytes.constData()), size_t(bytes.size()));
    // Lets go of this array's share; the message still holds the same buffer, now overwritten.
    bytes.clear();
}

} // namespace Platform

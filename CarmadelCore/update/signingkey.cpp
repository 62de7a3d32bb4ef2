/*
 * Creates, loads, exports and uses a P-256 private key through OpenSSL. A key enters by generate()
 * or fromPem(), which hand the raw EVP_PKEY to the private constructor; from then on m_key owns
 * it. The exports and sign() work on that key. Failing to generate or sign throws
 * std::runtime_error, while PEM text without a usable key gives nothing.
 */
#include "signingkey.h"

#include "openssl.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>

void SigningKey::KeyFree::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

// Takes ownership of `key`, so the caller must not free it.
SigningKey::SigningKey(evp_pkey_st *key)
    : m_key(key)
{
}
// A moved-from key holds null and may only be destroyed or assigned to.
SigningKey::SigningKey(SigningKey &&) noexcept = default;
SigningKey &SigningKey::operator=(SigningKey &&) noexcept = default;
SigningKey::~SigningKey() = default;

SigningKey SigningKey::generate()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("cannot generate a P-256 key");
    return SigningKey(key);
}

std::optional<SigningKey> SigningKey::fromPem(const QByteArray &pem)
{
    // The BIO reads from `pem` without copying it, so `pem` must outlive the BIO.
    const OpenSsl::Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key)
        return std::nullopt;
    // Owned before the curve check, so that a key of another kind is freed on the early return.
    SigningKey result(key);
    if (!OpenSsl::isP256(key))
        return std::nullopt;
    return result;
}

QString SigningKey::publicKeyBase64() const
{
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself. Its error result is negative,
    // which becomes length 0 below and so an empty text.
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(m_key.get(), &der);
    const OpenSsl::Bytes owned(der);
    const QByteArray bytes(reinterpret_cast<const char *>(der), std::max(length, 0));
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray SigningKey::privateKeyPem() const
{
    const OpenSsl::Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // A copy, because `data` points into the BIO's memory, which goes away on return.
    return QByteArray(data, int(length));
}

QByteArray SigningKey::sign(const QByteArray &message) const
{
    const OpenSsl::DigestContext context(EVP_MD_CTX_new());
    // Without an output buffer EVP_DigestSign only reports the largest possible size; the second
    // call does the signing.
    size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                          message.size())
            != 1)
        throw std::runtime_error("cannot sign");
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.constData()), message.size())
        != 1)
        throw std::runtime_error("cannot sign");
    // DER signatures vary in length, at most 72 bytes for P-256, and the second call set `length`
    // to the bytes written.
    signature.truncate(qsizetype(length));
    return signature;
}

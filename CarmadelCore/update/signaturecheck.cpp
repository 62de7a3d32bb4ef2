/*
 * Decodes base64 strictly and checks ECDSA signatures with OpenSSL. verify() first reads the key,
 * then checks the signature's form, and only then hashes the message, so the first step that fails
 * decides the result.
 */
#include "signaturecheck.h"

#include "openssl.h"

#include <openssl/x509.h>

#include <memory>

namespace SignatureCheck {

namespace {

// d2i_… accepts a prefix of its input and some BER forms: the input counts
// only when it is consumed whole and encodes back to the same bytes.
template <typename Encode, typename Object>
bool isCanonical(Encode encode, Object *object, const QByteArray &der)
{
    // Given a null pointer, the encoder allocates the buffer itself; `encoded` then owns it and
    // frees it on return.
    unsigned char *raw = nullptr;
    const int length = encode(object, &raw);
    const OpenSsl::Bytes encoded(raw);
    return length > 0 && QByteArray::fromRawData(reinterpret_cast<const char *>(raw), length) == der;
}

OpenSsl::Key readKey(const QByteArray &der)
{
    auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    // The call moves the cursor, which is not looked at again: trailing bytes show up when the key
    // is encoded back and compared.
    OpenSsl::Key key(d2i_PUBKEY(nullptr, &cursor, der.size()));
    if (!key || !isCanonical(i2d_PUBKEY, key.get(), der) || !OpenSsl::isP256(key.get()))
        return nullptr;
    return key;
}

bool isSignature(const QByteArray &der)
{
    auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    const std::unique_ptr<ECDSA_SIG, OpenSsl::Free> signature(d2i_ECDSA_SIG(nullptr, &cursor, der.size()));
    return signature && isCanonical(i2d_ECDSA_SIG, signature.get(), der);
}

} // namespace

std::optional<QByteArray> decodeBase64(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    // toLatin1() replaces characters it cannot express, so the round trip is what reveals them.
    if (QString::fromLatin1(latin) != text)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Each value has one accepted spelling: "QQ" stands for the byte "A", which encodes to "QQ==",
    // so the unpadded form is refused. An empty text passes and yields empty bytes.
    if (!decoded || decoded.decoded.toBase64() != latin)
        return std::nullopt;
    return decoded.decoded;
}

Result verify(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message)
{
    const OpenSsl::Key key = readKey(publicKey);
    if (!key)
        return Result::badKey;
    if (!isSignature(signature))
        return Result::badEncoding;
    const OpenSsl::DigestContext context(EVP_MD_CTX_new());
    // A failed setup is reported as a mismatch, so it can never read as verified.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return Result::mismatch;
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                          signature.size(),
                                          reinterpret_cast<const unsigned char *>(message.constData()), message.size());
    // The call may also return a negative number on errors, which would count as true in a plain
    // test; only 1 means the signature holds.
    return verified == 1 ? Result::verified : Result::mismatch;
}

} // namespace SignatureCheck

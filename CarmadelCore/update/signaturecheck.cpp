#include "signaturecheck.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <memory>

namespace SignatureCheck {

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct SigFree
{
    void operator()(ECDSA_SIG *sig) const { ECDSA_SIG_free(sig); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct BytesFree
{
    void operator()(unsigned char *bytes) const { OPENSSL_free(bytes); }
};

using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// d2i_… accepts a prefix of its input and some BER forms: the input counts
// only when it is consumed whole and encodes back to the same bytes.
template<typename Encode, typename Object>
bool isCanonical(Encode encode, Object *object, const QByteArray &der)
{
    unsigned char *raw = nullptr;
    const int length = encode(object, &raw);
    const std::unique_ptr<unsigned char, BytesFree> encoded(raw);
    return length > 0 && QByteArray::fromRawData(reinterpret_cast<const char *>(raw), length) == der;
}

Key readKey(const QByteArray &der)
{
    auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    Key key(d2i_PUBKEY(nullptr, &cursor, der.size()));
    if (!key || !isCanonical(i2d_PUBKEY, key.get(), der) || !EVP_PKEY_is_a(key.get(), "EC"))
        return nullptr;
    char group[64] = {};
    size_t groupLength = 0;
    if (EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &groupLength) != 1
        || OBJ_sn2nid(group) != NID_X9_62_prime256v1)
        return nullptr;
    return key;
}

bool isSignature(const QByteArray &der)
{
    auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    const std::unique_ptr<ECDSA_SIG, SigFree> signature(d2i_ECDSA_SIG(nullptr, &cursor, der.size()));
    return signature && isCanonical(i2d_ECDSA_SIG, signature.get(), der);
}

} // namespace

std::optional<QByteArray> decodeBase64(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    if (QString::fromLatin1(latin) != text)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64() != latin)
        return std::nullopt;
    return decoded.decoded;
}

Result verify(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message)
{
    const Key key = readKey(publicKey);
    if (!key)
        return Result::badKey;
    if (!isSignature(signature))
        return Result::badEncoding;
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return Result::mismatch;
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                          signature.size(),
                                          reinterpret_cast<const unsigned char *>(message.constData()), message.size());
    return verified == 1 ? Result::verified : Result::mismatch;
}

} // namespace SignatureCheck

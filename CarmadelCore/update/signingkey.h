#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

// A P-256 private key that signs releases and manifests (ECDSA over SHA-256,
// DER). Only the release tools and the tests use it: the application itself
// holds public keys alone.
class SigningKey
{
public:
    // A new random key.
    static SigningKey generate();
    // A key from a PEM file's text (PKCS #8 or SEC 1); nothing when it is not
    // a P-256 private key.
    static std::optional<SigningKey> fromPem(const QByteArray &pem);

    SigningKey(SigningKey &&) noexcept;
    SigningKey &operator=(SigningKey &&) noexcept;
    ~SigningKey();

    // DER SubjectPublicKeyInfo, standard base64.
    QString publicKeyBase64() const;
    // PKCS #8 PEM.
    QByteArray privateKeyPem() const;
    // DER ECDSA signature over SHA-256 of `message`.
    QByteArray sign(const QByteArray &message) const;

private:
    struct KeyFree
    {
        void operator()(evp_pkey_st *key) const;
    };
    explicit SigningKey(evp_pkey_st *key);

    std::unique_ptr<evp_pkey_st, KeyFree> m_key;
};

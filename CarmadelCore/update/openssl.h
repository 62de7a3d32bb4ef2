#pragma once

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

// Owning pointers for the OpenSSL objects the update code uses.
namespace OpenSsl {

struct Free
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(ECDSA_SIG *signature) const { ECDSA_SIG_free(signature); }
    void operator()(unsigned char *bytes) const { OPENSSL_free(bytes); }
};

using Key = std::unique_ptr<EVP_PKEY, Free>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Free>;
using Bio = std::unique_ptr<BIO, Free>;
using Bytes = std::unique_ptr<unsigned char, Free>;

// Whether `key` is an EC key on the P-256 curve.
bool isP256(EVP_PKEY *key);

} // namespace OpenSsl

/*
 * Recognises a P-256 key by its type and then by its group's short name, mapped to OpenSSL's
 * numeric identifier.
 */
#include "openssl.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

bool OpenSsl::isP256(EVP_PKEY *key)
{
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_is_a(key, "EC")
        && EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) == 1
        && OBJ_sn2nid(group) == NID_X9_62_prime256v1;
}

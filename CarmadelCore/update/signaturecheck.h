#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// ECDSA P-256 with SHA-256, as the maker signs its update manifests and the
// file lists of its releases. Pure and thread-safe.
namespace SignatureCheck {

enum class Result {
    verified,
    // The key is not a DER SubjectPublicKeyInfo of a P-256 key.
    badKey,
    // The signature is not a DER sequence of the two integers r and s.
    badEncoding,
    // Well formed, but not made with this key over this message.
    mismatch,
};

// Standard base64 with padding and nothing else: the decoded bytes only when
// encoding them again gives back exactly `text`.
std::optional<QByteArray> decodeBase64(const QString &text);

// Checks `signature` over SHA-256 of `message` with `publicKey`. Both are
// read as strict DER: an encoding that is valid BER but not the one
// canonical DER form is refused.
Result verify(const QByteArray &publicKey, const QByteArray &signature, const QByteArray &message);

} // namespace SignatureCheck

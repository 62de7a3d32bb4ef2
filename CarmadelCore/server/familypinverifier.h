#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The offline check of the family's parent PIN against verifiers the server
// handed out: each is a salt, ":" and the hexadecimal PBKDF2-HMAC-SHA256
// digest of the PIN with that salt.
namespace FamilyPinVerifier {

inline constexpr int iterations = 10000;
inline constexpr int keyLength = 32;

// 4 to 6 digits "0" to "9", nothing else (not trimmed here).
bool isValidFormat(const QString &pin);
// The lower-case hexadecimal PBKDF2-HMAC-SHA256 digest of the PIN's UTF-8
// bytes with the salt's UTF-8 bytes; nothing when the derivation fails.
std::optional<QString> pbkdf2Hex(const QString &pin, const QString &salt, int rounds, int length);
// Whether the two texts have identical UTF-8 bytes, in time that does not
// depend on where they differ.
bool constantTimeEqual(const QString &a, const QString &b);
// Whether any verifier accepts the PIN as typed (trimmed first).
bool matches(const QString &pin, const QStringList &verifiers);

} // namespace FamilyPinVerifier

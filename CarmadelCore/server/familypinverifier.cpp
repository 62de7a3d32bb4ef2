/*
 * Checks a typed PIN without the server by deriving a digest from it and comparing that with
 * stored ones. matches() drives the rest: it validates the text, splits each verifier, derives
 * with that verifier's salt and stops at the first match.
 */
#include "familypinverifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QByteArray>

namespace FamilyPinVerifier {

bool isValidFormat(const QString &pin)
{
    if (pin.size() < 4 || pin.size() > 6)
        return false;
    // An explicit range is used because QChar::isDigit() also accepts digits of other scripts.
    return std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<QString> pbkdf2Hex(const QString &pin, const QString &salt, int rounds, int length)
{
    if (rounds < 1 || length < 1)
        return std::nullopt;
    const QByteArray password = pin.toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    QByteArray digest(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(
        password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(saltBytes.constData()),
        int(saltBytes.size()), rounds, EVP_sha256(), length, reinterpret_cast<unsigned char *>(digest.data()));
    if (ok != 1)
        return std::nullopt;
    // Two hex characters per byte: length 32 gives 64 characters.
    return QString::fromLatin1(digest.toHex());
}

bool constantTimeEqual(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // CRYPTO_memcmp needs equal lengths, so a mismatch ends here.
    if (left.size() != right.size())
        return false;
    return CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

bool matches(const QString &pin, const QStringList &verifiers)
{
    const QString typed = pin.trimmed();
    if (!isValidFormat(typed))
        return false;
    for (const QString &verifier : verifiers) {
        const qsizetype colon = verifier.indexOf(u':');
        if (colon < 0)
            continue;
        const QString salt = verifier.left(colon);
        // Lower-cased because pbkdf2Hex() writes lower case; "s:AB" is compared as "ab".
        const QString expected = verifier.mid(colon + 1).toLower();
        // Malformed entries are skipped, so later verifiers still count.
        if (salt.isEmpty() || expected.isEmpty())
            continue;
        const std::optional<QString> derived = pbkdf2Hex(typed, salt, iterations, keyLength);
        if (derived && constantTimeEqual(*derived, expected))
            return true;
    }
    return false;
}

} // namespace FamilyPinVerifier

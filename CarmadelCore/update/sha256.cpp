/*
 * Computes SHA-256 through OpenSSL and writes it as hexadecimal text. Both hexOf() overloads use a
 * Hasher, which starts on construction, takes bytes through add() and ends with hex().
 */
#include "sha256.h"

#include "openssl.h"

#include <algorithm>

namespace Sha256 {

namespace {

class Hasher
{
public:
    Hasher()
        : m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
    }
    void add(const char *data, qint64 length) { EVP_DigestUpdate(m_context.get(), data, size_t(length)); }
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // This finishes the context, so a Hasher serves one digest: no add() or second hex() may
        // follow.
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }

private:
    OpenSsl::DigestContext m_context;
};

} // namespace

std::optional<QString> hexOf(QIODevice &device)
{
    Hasher hasher;
    QByteArray slice(sliceSize, Qt::Uninitialized);
    for (;;) {
        // A read may return less than a full slice, so only `read` bytes are hashed. Zero counts
        // as the end, so the device must have its data at hand, as a file does.
        const qint64 read = device.read(slice.data(), sliceSize);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hasher.add(slice.constData(), read);
    }
    return hasher.hex();
}

bool isHexDigest(const QString &text)
{
    // Upper case is refused because hex() writes lower case, which lets digests be compared as
    // plain strings.
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString hexOf(const QByteArray &bytes)
{
    Hasher hasher;
    hasher.add(bytes.constData(), bytes.size());
    return hasher.hex();
}

} // namespace Sha256

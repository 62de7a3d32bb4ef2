#include "sha256.h"

#include <openssl/evp.h>

#include <memory>

namespace Sha256 {

namespace {

struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

class Hasher
{
public:
    Hasher() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr); }
    void add(const char *data, qint64 length) { EVP_DigestUpdate(m_context.get(), data, size_t(length)); }
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, ContextFree> m_context;
};

} // namespace

std::optional<QString> hexOf(QIODevice &device)
{
    Hasher hasher;
    QByteArray slice(sliceSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = device.read(slice.data(), sliceSize);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hasher.add(slice.constData(), read);
    }
    return hasher.hex();
}

QString hexOf(const QByteArray &bytes)
{
    Hasher hasher;
    hasher.add(bytes.constData(), bytes.size());
    return hasher.hex();
}

} // namespace Sha256

#include "pairingcode.h"

namespace PairingCode {

namespace {
constexpr qsizetype digitCount = 6;
}

std::optional<QString> normalize(const QString &typed)
{
    QString digits;
    for (const QChar c : typed) {
        // Only the ASCII digits: other scripts' digits are not part of a code.
        if (c >= u'0' && c <= u'9') {
            if (digits.size() == digitCount)
                return std::nullopt;
            digits.append(c);
        }
    }
    if (digits.size() != digitCount)
        return std::nullopt;
    return QStringLiteral("CM-") + digits;
}

} // namespace PairingCode

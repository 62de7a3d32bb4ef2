/*
 * Reads an integer digit by digit and tests for overflow before each step, because signed overflow
 * is undefined behaviour.
 */
#include "versiontext.h"

#include <limits>

namespace VersionText {

std::optional<qint64> parseInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // For digit 8 the limit is -922337203685477580, from which the step lands exactly on the
        // minimum; for digit 9 it is ...579, so the same value is refused.
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart: "9223372036854775808" is refused, but accepted with
    // a "-" in front.
    if (value == lowest)
        return std::nullopt;
    return -value;
}

} // namespace VersionText

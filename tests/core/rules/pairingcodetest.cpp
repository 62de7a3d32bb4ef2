/*
 * Checks that PairingCode::normalize turns differently typed forms of a six-digit code into
 * "CM-123456" and gives nothing for other input.
 */
#include "rules/pairingcode.h"

#include <gtest/gtest.h>

TEST(PairingCode, KeepsTheSixDigitsOfWhatWasTyped)
{
    struct Case
    {
        QString typed;
        std::optional<QString> code;
    };
    const QString normal = QStringLiteral("CM-123456");
    // Prefix case, spaces, dashes and a line break do not matter, and a normalized code maps to
    // itself. Seven digits are refused, not cut down to six.
    const Case cases[] = {
        {QStringLiteral("CM-123 456"), normal},
        {QStringLiteral("cm123456"), normal},
        {QStringLiteral("123456"), normal},
        {normal, normal},
        {QStringLiteral(" 12-34-56\n"), normal},
        {QStringLiteral("1234567"), std::nullopt},
        {QStringLiteral("12345"), std::nullopt},
        {QString(), std::nullopt},
        // Digits of other scripts are not part of a code.
        {QStringLiteral("12345\u0666"), std::nullopt},
        {QStringLiteral("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PairingCode::normalize(c.typed), c.code) << qPrintable(c.typed);
}

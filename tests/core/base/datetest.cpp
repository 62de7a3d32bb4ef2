/*
 * Checks a moment kept as double seconds from a reference 978,307,200 seconds after the Unix
 * epoch, through conversion, arithmetic, order and saturation.
 */
#include "base/date.h"

#include <gtest/gtest.h>

TEST(Date, ConvertsBetweenReferenceAndEpochSeconds)
{
    // The half second is exact in binary and fits whole milliseconds, so the round trip through
    // QDateTime can demand plain equality.
    const Date date = Date::fromEpoch(1'765'796'242.5);
    EXPECT_DOUBLE_EQ(date.secondsSinceReference(), 1'765'796'242.5 - 978'307'200);
    EXPECT_DOUBLE_EQ(date.epochSeconds(), 1'765'796'242.5);
    EXPECT_EQ(date.wholeEpochSeconds(), 1'765'796'242);
    EXPECT_EQ(date.toDateTime().toString(Qt::ISODateWithMs), QStringLiteral("2025-12-15T10:57:22.500Z"));
    EXPECT_EQ(Date::fromDateTime(date.toDateTime()), date);
}

TEST(Date, ArithmeticAndOrder)
{
    const Date a(100.25);
    EXPECT_EQ(a + 60, Date(160.25));
    EXPECT_EQ(a - 0.25, Date(100));
    EXPECT_DOUBLE_EQ(Date(160.25) - a, 60);
    EXPECT_LT(a, a + 1e-6);
}

TEST(Date, WholeEpochSecondsSaturate)
{
    EXPECT_EQ(Date(1e300).wholeEpochSeconds(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Date(-1e300).wholeEpochSeconds(), std::numeric_limits<qint64>::min());
}

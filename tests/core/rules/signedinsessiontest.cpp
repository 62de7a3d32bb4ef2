/*
 * Exercises how one signed-in session is read from JSON and turned into a title and a detail line,
 * and how time differences are worded. Sessions are built from JSON literals through fromJson,
 * then asked for their texts against one fixed moment, so no result depends on the clock. Wording
 * also depends on the language in force, which the tests set through a scoped guard or pass as a
 * locale.
 */
#include "rules/signedinsession.h"
#include "rules/relativetime.h"

#include "support/scopedguards.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that isn't a JSON object gives an empty object rather than an error, so a typo in a literal
// shows up as a session that can't be read.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Every offset and expected age below is counted from this noon, in seconds.
const Date now = Date::fromEpoch(1'765'800'000); // 2025-12-15 12:00:00 UTC

} // namespace

TEST(SignedInSession, ReadsTolerantlyAndOnlyTheStrictDateForm)
{
    EXPECT_FALSE(SignedInSession::fromJson(object(R"({"platform":"iOS"})")));
    EXPECT_FALSE(SignedInSession::fromJson(object(R"({"sessionId":5})")));

    // Only the id is required. A wrongly typed optional field counts as absent: the number 1 isn't
    // true, and 3 isn't a device name.
    const auto bare = SignedInSession::fromJson(object(R"({"sessionId":"s1","isCurrent":1,"deviceName":3})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->platform, QStringLiteral("unknown"));
    EXPECT_FALSE(bare->deviceName);
    EXPECT_FALSE(bare->isCurrent);

    struct Case
    {
        const char *text;
        std::optional<Date> moment;
    };
    // The accepted form carries no zone and is read as UTC, so 10:00:00 is 7200 seconds before
    // noon. A T separator, a zone suffix, missing seconds or month 13 gives no moment at all.
    const Case cases[] = {
        {"2025-12-15 10:00:00", now - 7200},
        {"2025-12-15T10:00:00", std::nullopt},
        {"2025-12-15 10:00:00Z", std::nullopt},
        {"2025-12-15 10:00:00+01:00", std::nullopt},
        {"2025-12-15 10:00", std::nullopt},
        {"2025-13-15 10:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignedInSession::parseLastUsed(QString::fromLatin1(c.text)), c.moment) << c.text;
}

TEST(SignedInSession, TitleAndDetail)
{
    const ScopedLangEnvironment english(QStringLiteral("en"));
    const QLocale locale(QStringLiteral("en_US"));
    struct Case
    {
        const char *json;
        const char *title;
        const char *detail;
    };
    // An empty device name falls back to the platform's name, and platform names are
    // case-sensitive, so "ios" is an unknown one. For the current session the in-use wording
    // replaces the age even though lastUsedAt is readable. An unknown login method, an unreadable
    // date and an empty country each drop out without leaving a separator.
    const Case cases[] = {
        {R"({"sessionId":"1"})", "Other device", ""},
        {R"({"sessionId":"1","platform":"iOS"})", "iPhone", ""},
        {R"({"sessionId":"1","platform":"iPadOS"})", "iPad", ""},
        {R"({"sessionId":"1","platform":"Android"})", "Android phone", ""},
        {R"({"sessionId":"1","platform":"macOS","deviceName":""})", "Mac", ""},
        {R"({"sessionId":"1","platform":"Windows"})", "Windows PC", ""},
        {R"({"sessionId":"1","platform":"Web"})", "Browser", ""},
        {R"({"sessionId":"1","platform":"ios"})", "Other device", ""},
        {R"({"sessionId":"1","platform":"Web","deviceName":"Lan's laptop"})", "Lan's laptop", ""},
        {R"({"sessionId":"1","isCurrent":true,"lastUsedAt":"2025-12-15 10:00:00","loginMethod":"google","country":"VN"})",
         "Other device", "This computer · in use · qua Google · VN"},
        {R"({"sessionId":"1","lastUsedAt":"2025-12-15 10:00:00","loginMethod":"apple"})", "Other device",
         "Used 2 hours ago · qua Apple"},
        {R"({"sessionId":"1","lastUsedAt":"2025-12-15T10:00:00","loginMethod":"Google","country":""})", "Other device",
         ""},
    };
    for (const Case &c : cases) {
        const auto session = SignedInSession::fromJson(object(c.json));
        ASSERT_TRUE(session) << c.json;
        EXPECT_EQ(session->title(), QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ(session->detail(now, locale), QString::fromUtf8(c.detail)) << c.json;
    }
}

TEST(RelativeTime, UsesTheLargestNonZeroUnitInTheLanguage)
{
    struct Case
    {
        double offset;
        const char *english;
        const char *polish;
    };
    // The unit count is cut, not rounded: 61 seconds give 1 minute, 15 days give 2 weeks and 400
    // days give 1 year. Zero counts as the future, hence "in 0 seconds".
    const Case cases[] = {
        {0, "in 0 seconds", "za 0 sekund"},         {-30, "30 seconds ago", "30 sekund temu"},
        {-61, "1 minute ago", "1 minutę temu"},     {-2 * 3600 - 59, "2 hours ago", "2 godziny temu"},
        {-5 * 86400, "5 days ago", "5 dni temu"},   {-15 * 86400, "2 weeks ago", "2 tygodnie temu"},
        {-400 * 86400, "1 year ago", "1 rok temu"}, {3 * 3600, "in 3 hours", "za 3 godziny"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RelativeTime::format(now + c.offset, now, QLocale(QStringLiteral("en_US"))),
                  QString::fromUtf8(c.english));
        EXPECT_EQ(RelativeTime::format(now + c.offset, now, QLocale(QStringLiteral("pl_PL"))),
                  QString::fromUtf8(c.polish));
    }
}

TEST(SignedInSession, DetailFollowsTheInterfaceLanguage)
{
    const auto session = SignedInSession::fromJson(object(R"({"sessionId":"1","lastUsedAt":"2025-12-15 09:00:00"})"));
    ASSERT_TRUE(session);
    // Set only after the session was parsed, so the Polish text shows that the language is looked
    // up when detail() runs. No locale is passed here; 09:00 to noon gives the 3 hours.
    const ScopedLangEnvironment polish(QStringLiteral("pl"));
    EXPECT_EQ(session->detail(now), QStringLiteral("Ostatnio używane 3 godziny temu"));
}

/*
 * Checks how the controller reads the list of signed-in sessions and how it revokes them, by the
 * replies it accepts and by the order and bodies of its requests. revoke() takes an optional
 * session id and an optional password, and returns an error or nothing.
 */
#include "parentharness.h"

#include <gtest/gtest.h>

namespace {

const QString sessionsPath = QStringLiteral("api/v1/auth/sessions");
const QString reauth = QStringLiteral("api/v1/auth/reauth");
const QString others = QStringLiteral("api/v1/auth/sessions/revoke-others");

} // namespace

TEST(ParentSignedInSessions, ListsInTheServicesOrder)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    // The entry without a sessionId is dropped, so three become two. The current session stays
    // last, as sent.
    harness.service.reply("GET", sessionsPath, 200, jsonObject(R"({"sessions":[
        {"sessionId":"s2","platform":"iOS","lastUsedAt":"2025-12-15 11:00:00"},{"platform":"Web"},
        {"sessionId":"s1","isCurrent":true}]})"));
    const auto listed = std::get<QList<SignedInSession>>(harness.attempt(parent.loadSessions()));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, QStringLiteral("s2"));
    // The text names no zone: 11:00:00 must come out one hour before the harness clock.
    EXPECT_EQ(listed[0].lastUsedAt, harness.time.now() - 3600);
    EXPECT_TRUE(listed[1].isCurrent);

    // An object in place of the array gives an empty list, not an error.
    harness.service.reply("GET", sessionsPath, 200, jsonObject(R"({"sessions":{}})"));
    EXPECT_TRUE(std::get<QList<SignedInSession>>(harness.attempt(parent.loadSessions())).isEmpty());
}

TEST(ParentSignedInSessions, RevokeChecksThePasswordFirst)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    harness.service.reply("POST", reauth, 200);
    harness.service.reply("POST", others, 200);
    harness.service.reply("DELETE", QStringLiteral("api/v1/auth/sessions/s%2F1"), 200);

    // Without an id the other sessions are revoked; without a password the check is skipped.
    EXPECT_FALSE(harness.attempt(parent.revoke(std::nullopt, std::nullopt)));
    EXPECT_EQ(harness.service.count("POST", reauth), 0);
    EXPECT_EQ(harness.service.requests(others).constFirst().json(), QJsonObject());
    EXPECT_EQ(harness.service.requests(others).constFirst().body, QByteArray("{}"));

    // The slash in the id is sent as %2F, so it cannot split the path.
    EXPECT_FALSE(harness.attempt(parent.revoke(QStringLiteral("s/1"), QString())));
    EXPECT_EQ(harness.service.requests(reauth).constFirst().json(),
              jsonObject(R"({"provider":"password","password":""})"));
    EXPECT_EQ(harness.service.count("DELETE", QStringLiteral("api/v1/auth/sessions/s%2F1")), 1);
    const QList<RecordedRequest> all = harness.service.requests();
    // Last but one, so the DELETE came after the password check.
    EXPECT_EQ(all[all.size() - 2].path, QStringLiteral("/api/v1/auth/reauth"));

    harness.service.reply("POST", reauth, FakeReply::error(403, QStringLiteral("REAUTH_LOCKED")));
    const std::optional<APIError> locked = harness.attempt(parent.revoke(QStringLiteral("s/1"), QStringLiteral("pw")));
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->code, QStringLiteral("REAUTH_LOCKED"));
    // Still one: the refused check stopped the second DELETE.
    EXPECT_EQ(harness.service.count("DELETE", QStringLiteral("api/v1/auth/sessions/s%2F1")), 1);
}

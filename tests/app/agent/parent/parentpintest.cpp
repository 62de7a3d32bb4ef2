/*
 * Checks the console's PIN calls and the family account check that opens the way to a PIN reset.
 * The harness turns each call's result or thrown error into a value, so both can be compared in
 * one table. The account check signs in at the service and keeps the resulting session only if the
 * reply names the family this console already knows; the reset then goes out with that session's
 * token.
 */
#include "parentharness.h"

#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

const QString verifyPath = QStringLiteral("api/v1/auth/pin/verify");
const QString statusPath = QStringLiteral("api/v1/auth/pin/status");
const QString login = QStringLiteral("api/v1/auth/login");
const QString resetPath = QStringLiteral("api/v1/auth/pin/reset");

} // namespace

TEST(ParentPin, ReplyShapesAndCodes)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    struct Case
    {
        FakeReply reply;
        std::variant<bool, APIError> outcome;
    };
    // A reply of 200 without a usable boolean becomes an error that carries the status 200 and no
    // code.
    const APIError unreadable{200, std::nullopt, QStringLiteral("Server error (200).")};
    // A plain false is a valid answer, not an error. The text "yes" is not a boolean and so is
    // unreadable, while the service's own refusal comes through with its status, code and message
    // intact.
    const Case verifyCases[] = {
        {FakeReply::json(200, jsonObject(R"({"ok":true})")), true},
        {FakeReply::json(200, jsonObject(R"({"ok":false})")), false},
        {FakeReply::json(200, jsonObject(R"({"ok":"yes"})")), unreadable},
        {FakeReply::error(403, QStringLiteral("PIN_LOCKED"), QStringLiteral("locked")),
         APIError{403, QStringLiteral("PIN_LOCKED"), QStringLiteral("locked")}},
    };
    for (const Case &c : verifyCases) {
        harness.service.reply("POST", verifyPath, c.reply);
        // The leading space must reach the service: the PIN is sent exactly as typed.
        EXPECT_EQ(harness.attempt(parent.verifyUserPin(QStringLiteral(" 1234"))), c.outcome);
        EXPECT_EQ(harness.service.requests(verifyPath).constLast().json(), jsonObject(R"({"pin":" 1234"})"));
    }
    const Case statusCases[] = {
        {FakeReply::json(200, jsonObject(R"({"hasPin":false})")), false},
        {FakeReply::json(200, jsonObject("{}")), unreadable},
    };
    for (const Case &c : statusCases) {
        harness.service.reply("GET", statusPath, c.reply);
        EXPECT_EQ(harness.attempt(parent.fetchUserPinStatus()), c.outcome);
    }
    harness.service.reply("POST", QStringLiteral("api/v1/auth/pin"),
                          FakeReply::error(400, QStringLiteral("INVALID_PIN_FORMAT")));
    // Saving yields no value, so the attempt gives just an optional error, and an empty one would
    // mean success.
    const std::optional<APIError> refused = harness.attempt(parent.saveUserPin(QString(), QStringLiteral("12")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, QStringLiteral("INVALID_PIN_FORMAT"));
}

TEST(ParentPin, TheFamilyAccountCheckKeepsOnlyThisFamilysSession)
{
    // An empty `known` stands for a console that has no family id stored.
    struct Case
    {
        QString known;
        QString replyFamily;
        bool managed;
        bool accepted;
    };
    // A matching family is accepted and another is refused. With no family known the check refuses
    // as well, since there is nothing to match fam_1 against. The managed case is accepted too,
    // but differs in what it keeps.
    const Case cases[] = {
        {QStringLiteral("fam_1"), QStringLiteral("fam_1"), false, true},
        {QStringLiteral("fam_1"), QStringLiteral("fam_2"), false, false},
        {QString(), QStringLiteral("fam_1"), false, false},
        {QStringLiteral("fam_1"), QStringLiteral("fam_1"), true, true},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        harness.settings.setBoolean(SettingsKeys::rememberSession, true);
        if (!c.known.isEmpty())
            harness.settings.setString(SettingsKeys::parentFamilyId, c.known);
        ParentController &parent = harness.make();
        // Capturing the case by reference works because the console is destroyed with the harness
        // at the end of each pass, before the case goes away.
        parent.thisDeviceManaged = [&c] { return c.managed; };
        harness.service.reply("POST", login, 200,
                              ParentHarness::sessionReply(QStringLiteral("g1"), QStringLiteral("h1"), c.replyFamily));
        const std::optional<APIError> error
            = harness.attempt(parent.verifyFamilyAccount(QStringLiteral(" mom@example.com "), QStringLiteral(" pw ")));
        harness.settle();
        // The spaces around the email are trimmed, those around the password are kept.
        EXPECT_EQ(harness.service.requests(login).constFirst().json(),
                  jsonObject(R"({"email":"mom@example.com","password":" pw ","deviceId":"dev_mac_me"})"));
        EXPECT_EQ(parent.hasSession(), c.accepted);
        // An accepted check leaves a session but does not take the console live.
        EXPECT_FALSE(parent.signedIn());
        if (!c.accepted) {
            ASSERT_TRUE(error);
            EXPECT_EQ(*error,
                      (APIError{401, QStringLiteral("OTHER_FAMILY"),
                                QStringLiteral("Wrong email or password, or the account isn't in this family.")}));
            // The session the check made is ended at the service.
            harness.waitForCount("POST", QStringLiteral("api/v1/auth/logout"), 1);
            // The token comes from the reply to the check's own sign-in, so exactly that session
            // is ended.
            EXPECT_EQ(
                harness.service.requests(QStringLiteral("api/v1/auth/logout")).constFirst().header("Authorization"),
                "Bearer g1");
            continue;
        }
        ASSERT_FALSE(error);
        // Remembering is switched on in each case, yet a managed computer does not write the token
        // to the secure store.
        EXPECT_EQ(harness.secureStore.stored(SettingsKeys::accessTokenAccount).has_value(), !c.managed);

        harness.service.reply("POST", resetPath, 200);
        EXPECT_FALSE(harness.attempt(parent.resetUserPin(QStringLiteral("pw"), QStringLiteral("2468"))));
        // The reset carries g1, the token the check obtained.
        EXPECT_EQ(harness.countWithToken(resetPath, QStringLiteral("g1")), 1);
        // On a managed computer the session lived only for the reset.
        EXPECT_EQ(parent.hasSession(), !c.managed);
    }
}

TEST(ParentPin, AWrongPasswordIsThrownWithoutRenewal)
{
    ParentHarness harness;
    harness.settings.setString(SettingsKeys::parentFamilyId, QStringLiteral("fam_1"));
    ParentController &parent = harness.makeSignedIn();
    harness.service.reply("POST", login,
                          FakeReply::error(401, QStringLiteral("BAD_CREDENTIALS"), QStringLiteral("Sai")));
    EXPECT_EQ(harness.attempt(parent.verifyFamilyAccount(QStringLiteral("a@b.c"), QStringLiteral("x"))),
              (APIError{401, QStringLiteral("BAD_CREDENTIALS"), QStringLiteral("Sai")}));
    // This 401 is about the password entered, not the session, so it must not trigger a renewal,
    // and the earlier token a1 stays in use.
    EXPECT_EQ(harness.service.count("POST", QStringLiteral("api/v1/auth/refresh")), 0);
    EXPECT_EQ(parent.accessToken(), QStringLiteral("a1"));
}

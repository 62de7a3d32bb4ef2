/*
 * Starts the application model and the parent console on seeded settings, stored tokens and
 * scripted replies, and checks when a parent session is restored, kept in memory alone or renewed.
 * One test seeds tokens before the start and looks at what survives it, one enrolls the signed-in
 * computer itself and relaunches, and one scripts refusals and counts the requests each causes.
 * The order is part of each test: stored state must be in place before makeApp, and a reply before
 * the call that needs it.
 */
#include "parentappharness.h"

#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

const QString refresh = QStringLiteral("api/v1/auth/refresh");

} // namespace

// The console and the model made as the application makes them, on the
// computer as it is stored: the model's hooks tell the console what it is.
TEST(ParentSession, AManagedOrLentComputerRestoresNoParentSession)
{
    struct Case
    {
        const char *name;
        bool paired;
        // Has an effect only together with paired, because it is read inside that branch; a row
        // with lent alone would test the parent's own computer.
        bool lent;
        bool voided;
        // Expected for the session and for both stored tokens alike: they are kept together or go
        // together.
        bool restored;
    };
    const Case cases[] = {
        {"the parent's own computer", false, false, false, true},
        {"a child's computer", true, false, false, false},
        {"a lent computer", true, true, false, false},
        {"tokens of a session that ended", false, false, true, false},
    };
    for (const Case &c : cases) {
        ParentAppHarness harness;
        // On in every row, so a session that is not restored is due to the pairing or the void
        // mark and not to this setting.
        harness.settings.setBoolean(SettingsKeys::rememberSession, true);
        harness.secureStore.setStored(SettingsKeys::accessTokenAccount, QStringLiteral("a0"));
        harness.secureStore.setStored(SettingsKeys::refreshTokenAccount, QStringLiteral("r0"));
        if (c.paired) {
            harness.settings.setBoolean(SettingsKeys::isPaired, true);
            harness.settings.setString(SettingsKeys::familyId, QStringLiteral("fam_1"));
            harness.child.secret = QStringLiteral("secret_1");
            harness.child.family = QStringLiteral("fam_1");
            harness.child.enrolled = c.lent;
        }
        if (c.voided)
            harness.settings.setBoolean(SettingsKeys::parentTokensVoid, true);
        // Must follow the seeding above, since the start is what decides over the stored tokens.
        harness.makeApp();
        harness.settle();
        EXPECT_EQ(harness.controller->hasSession(), c.restored) << c.name;
        // Not restoring is not enough: a0 and r0 must also be gone from the store, or a later
        // start could still find them.
        EXPECT_EQ(harness.secureStore.stored(SettingsKeys::accessTokenAccount).has_value(), c.restored) << c.name;
        EXPECT_EQ(harness.secureStore.stored(SettingsKeys::refreshTokenAccount).has_value(), c.restored) << c.name;
        // Holds in every row: a mark that was set is cleared once the tokens are deleted, and a
        // start without one leaves none behind.
        EXPECT_FALSE(harness.settings.contains(SettingsKeys::parentTokensVoid)) << c.name;
        // Restoring takes the stored tokens as they are, and dropping them is a local matter, so
        // neither sends a request.
        EXPECT_TRUE(harness.service.requests().isEmpty()) << c.name;
    }
}

TEST(ParentSession, LendingThisComputerDeletesTheStoredTokens)
{
    ParentAppHarness harness;
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    AppModel &model = harness.makeApp();
    harness.signIn();
    ParentController &parent = *harness.controller;
    // Without tokens in the store at this point, their absence further down would prove nothing.
    ASSERT_EQ(harness.secureStore.stored(SettingsKeys::refreshTokenAccount), QStringLiteral("r1"));

    harness.service.reply("POST", QStringLiteral("api/v1/devices/self-enroll"), 200,
                          jsonObject(R"({"sharedSecret":"s3","familyId":"fam_1","deviceId":"dev_mac_me"})"));
    EXPECT_FALSE(harness.attempt(model.addThisDevice()));
    harness.settle();
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::accessTokenAccount));
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::refreshTokenAccount));

    // The session goes on in memory; a renewal keeps its tokens there only.
    acceptOnly(harness.service, "a2");
    harness.service.reply("POST", refresh, 200, jsonObject(R"({"tokens":{"accessToken":"a2","refreshToken":"r2"}})"));
    // The console still holds a1 while the service now takes a2, so this succeeds by way of a
    // renewal.
    EXPECT_EQ(std::get<bool>(harness.attempt(parent.fetchUserPinStatus())), true);
    harness.settle();
    // Had the renewal written r2 to the store, the next start of this lent computer would find a
    // parent's token again.
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::accessTokenAccount));
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::refreshTokenAccount));

    harness.relaunch();
    EXPECT_FALSE(harness.controller->hasSession());
}

// Every refused request below would succeed after a renewal: a second
// request would be seen if the console renewed and repeated it.
TEST(ParentSession, AWrongPinOrPasswordIsNeitherRenewedNorSentAgain)
{
    using Action = std::function<QCoro::Task<>(ParentAppHarness &)>;
    // The harness comes in as a parameter because a coroutine keeps its parameters in its own
    // frame, while captures stay in the lambda object.
    const Action gatePin = [](ParentAppHarness &harness) -> QCoro::Task<> {
        const ParentGateDecision::Outcome outcome = co_await harness.model->verifyGatePin(QStringLiteral("2468"));
        // EXPECT works here where ASSERT would not compile: ASSERT contains a plain return, which
        // a coroutine may not have.
        EXPECT_EQ(outcome, ParentGateDecision::Outcome(ParentGateDecision::Gate::WrongPin{}));
    };
    const Action consolePin = [](ParentAppHarness &harness) -> QCoro::Task<> {
        co_await harness.controller->verifyUserPin(QStringLiteral("2468"));
    };
    // The password is checked by a request of its own before the session is deleted, so a wrong
    // one must stop the action ahead of the DELETE.
    const Action endSession = [](ParentAppHarness &harness) -> QCoro::Task<> {
        co_await harness.controller->revoke(QStringLiteral("s_2"), QStringLiteral("wrong"));
    };
    const Action newPin = [](ParentAppHarness &harness) -> QCoro::Task<> {
        co_await harness.controller->resetUserPin(QStringLiteral("wrong"), QStringLiteral("1357"));
    };
    struct Case
    {
        const char *name;
        const char *path;
        const char *code;
        Action act;
        // Requests expected on path: 1 when the refusal is final, 2 when the first is followed by
        // a renewal and one repeat.
        int sent;
    };
    const Case cases[] = {
        {"PIN at the gate", "api/v1/auth/pin/verify", "PIN_INCORRECT", gatePin, 1},
        {"password to end a session", "api/v1/auth/reauth", "INVALID_CREDENTIALS", endSession, 1},
        {"password for a new PIN", "api/v1/auth/pin/reset", "INVALID_PASSWORD", newPin, 1},
        // Refusals of the token itself are renewed, once.
        {"expired token", "api/v1/auth/pin/verify", "TOKEN_EXPIRED", consolePin, 2},
        {"no code", "api/v1/auth/pin/verify", "", consolePin, 2},
    };
    for (const Case &c : cases) {
        ParentAppHarness harness;
        harness.makeApp();
        harness.signIn();
        harness.service.reply("POST", refresh, 200,
                              jsonObject(R"({"tokens":{"accessToken":"a2","refreshToken":"r2"}})"));
        harness.service.reply("POST", QString::fromLatin1(c.path),
                              FakeReply::error(401, QString::fromLatin1(c.code), QStringLiteral("Refused")));
        harness.attempt(c.act(harness));
        harness.settle();
        // With sent 1 there is no refresh and the token stays a1; with sent 2 there is exactly one
        // refresh and the token becomes a2.
        const bool renewed = c.sent > 1;
        EXPECT_EQ(harness.service.count("POST", QString::fromLatin1(c.path)), c.sent) << c.name;
        EXPECT_EQ(harness.service.count("POST", refresh), renewed ? 1 : 0) << c.name;
        EXPECT_EQ(harness.controller->accessToken(), renewed ? QStringLiteral("a2") : QStringLiteral("a1")) << c.name;
        EXPECT_FALSE(harness.service.count("DELETE", QStringLiteral("api/v1/auth/sessions/s_2"))) << c.name;
    }
}

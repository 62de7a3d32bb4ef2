/*
 * Drives a ParentController against a scripted service to pin down the life of a session: which
 * tokens it holds, how a rejected call renews them, and what a sign-out, a relaunch or the
 * remember setting leaves behind. The renewal cases start signed in with a1 and r1, make the
 * service accept another access token, and fetch the PIN status so that its 401 sets off a
 * renewal. A held reply stays open until it is released, which lets a test sign out or start a
 * second call in the middle of a request. Where work may still be under way, the harness is
 * settled before the outcome is checked.
 */
#include "parentharness.h"

#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

// The call that the renewal cases go through: fetchUserPinStatus() sends a GET here, so the count
// on this path tells how many times it was tried.
const QString pinStatus = QStringLiteral("api/v1/auth/pin/status");
const QString refresh = QStringLiteral("api/v1/auth/refresh");

} // namespace

TEST(ParentSession, AFreshControllerHoldsNothingAndMakesItsDeviceIdOnce)
{
    ParentHarness harness;
    // Clears any id in the settings, so that installId() has to make one.
    harness.settings.remove(SettingsKeys::deviceId);
    ParentController &parent = harness.make();
    EXPECT_FALSE(parent.hasSession());
    EXPECT_FALSE(parent.signedIn());
    EXPECT_TRUE(parent.devices().isEmpty());
    EXPECT_FALSE(parent.banner());
    EXPECT_EQ(parent.connection(), RealtimeClient::Status::disconnected);

    const QString made = parent.installId();
    EXPECT_EQ(made, QStringLiteral("dev_mac_00000000-0000-0000-0000-000000000001"));
    EXPECT_EQ(parent.installId(), made);
    // The id must also have been written down: one held only in memory would pass the repeated
    // call above but be lost with this controller.
    EXPECT_EQ(harness.settings.string(SettingsKeys::deviceId), made);
}

// The controller makes this 401 itself. The service records no request at all, not even a renewal,
// so a caller meets a missing token with the same status as a refused one.
TEST(ParentSession, CallWithoutATokenSendsNothing)
{
    ParentHarness harness;
    ParentController &parent = harness.make();
    const auto outcome = harness.attempt(parent.fetchUserPinStatus());
    ASSERT_TRUE(std::holds_alternative<APIError>(outcome));
    EXPECT_EQ(std::get<APIError>(outcome), (APIError{401, std::nullopt, QStringLiteral("Not signed in")}));
    EXPECT_TRUE(harness.service.requests().isEmpty());
}

// Counts the traffic of two calls. The first sends a GET with a1, gets 401, renews to a2 and
// succeeds on the second GET. The next sends a2, is refused, renews, and is refused again. That
// makes two renewals and four GETs; a fifth GET or a third renewal would mean that the retry can
// loop.
TEST(ParentSession, A401IsRenewedOnceAndTheRequestRepeatedOnce)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    harness.service.reply("POST", refresh, 200, jsonObject(R"({"tokens":{"accessToken":"a2"}})"));

    acceptOnly(harness.service, "a2");
    EXPECT_EQ(std::get<bool>(harness.attempt(parent.fetchUserPinStatus())), true);
    EXPECT_EQ(harness.service.count("POST", refresh), 1);
    EXPECT_EQ(harness.service.requests(refresh).constFirst().json(), jsonObject(R"({"refreshToken":"r1"})"));
    EXPECT_EQ(parent.accessToken(), QStringLiteral("a2"));

    // The retry is refused too: that second 401 is the caller's, with no
    // further renewal.
    acceptOnly(harness.service, "a9");
    const auto outcome = harness.attempt(parent.fetchUserPinStatus());
    ASSERT_TRUE(std::holds_alternative<APIError>(outcome));
    EXPECT_EQ(std::get<APIError>(outcome).status, 401);
    EXPECT_EQ(harness.service.count("POST", refresh), 2);
    EXPECT_EQ(harness.service.count("GET", pinStatus), 4);
    // The service did not rotate the refresh token: the old one is kept.
    EXPECT_EQ(harness.service.requests(refresh).constLast().json(), jsonObject(R"({"refreshToken":"r1"})"));
}

// Two calls rejected together must wait for the same renewal. With a renewal each, the second
// would present r1 after the first had already exchanged it for r2.
TEST(ParentSession, SimultaneousRejectionsShareOneRenewal)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    acceptOnly(harness.service, "a2");
    // Holding the reply keeps the renewal open long enough for both rejections to arrive. Answered
    // at once, it could be over before the second call is refused, and sharing would not be
    // tested.
    harness.service.reply(
        "POST", refresh,
        FakeReply::json(200, jsonObject(R"({"tokens":{"accessToken":"a2","refreshToken":"r2"}})")).held());

    std::optional<std::variant<bool, APIError>> first;
    std::optional<std::variant<bool, APIError>> second;
    harness.launch(parent.fetchUserPinStatus(), first);
    harness.launch(parent.fetchUserPinStatus(), second);
    harness.waitUntil([&] { return harness.service.heldCount() == 1 && harness.service.count("GET", pinStatus) == 2; },
                      "both rejected, one renewal held");
    // Gives a second renewal the chance to be sent before the count below rules it out.
    harness.settle();
    EXPECT_EQ(harness.service.count("POST", refresh), 1);
    harness.service.releaseHeld();
    harness.waitUntil([&] { return first && second; }, "both answered");
    EXPECT_EQ(std::get<bool>(*first), true);
    EXPECT_EQ(std::get<bool>(*second), true);
    EXPECT_EQ(harness.service.count("POST", refresh), 1);
    // Both calls were repeated with the new token: two GETs with a1 and two with a2.
    EXPECT_EQ(harness.countWithToken(pinStatus, QStringLiteral("a2")), 2);
}

// Signing out while a renewal is in flight must win over its late, successful reply. The waiting
// call still ends, with a 401, instead of hanging or being repeated with a2.
TEST(ParentSession, ARenewalThatEndsAfterSignOutChangesNothing)
{
    ParentHarness harness;
    // With remembering on, a renewal writes its tokens to the secure store, so a late reply could
    // bring a2 and r2 back there after logout() has emptied it.
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    ParentController &parent = harness.makeSignedIn();
    acceptOnly(harness.service, "a2");
    harness.service.reply(
        "POST", refresh,
        FakeReply::json(200, jsonObject(R"({"tokens":{"accessToken":"a2","refreshToken":"r2"}})")).held());

    std::optional<std::variant<bool, APIError>> outcome;
    harness.launch(parent.fetchUserPinStatus(), outcome);
    harness.waitUntil([&] { return harness.service.heldCount() == 1; }, "renewal held");
    parent.logout();
    harness.service.releaseHeld();
    harness.waitUntil([&] { return outcome.has_value(); }, "call ended");
    harness.settle();

    ASSERT_TRUE(std::holds_alternative<APIError>(*outcome));
    EXPECT_EQ(std::get<APIError>(*outcome).status, 401);
    EXPECT_FALSE(parent.hasSession());
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::accessTokenAccount));
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::refreshTokenAccount));
    EXPECT_FALSE(parent.banner());
}

// A failed renewal ends the session only when status and code together confirm it. TOKEN_REVOKED
// with 401 signs out, while the same code with 500 keeps the session, since a service in trouble
// proves nothing about the token. Each case gets a harness of its own, so no banner or request
// count carries over.
TEST(ParentSession, AConfirmedRevocationSignsOutWithTheRightBanner)
{
    struct Case
    {
        int status;
        const char *code;
        const char *message;
        bool signsOut;
        // The text expected after the renewal fails; null stands for no banner.
        const char *banner;
    };
    const Case cases[] = {
        {403, "TOKEN_THEFT_DETECTED", "reused", true, "Your session has expired. Please sign in again."},
        {401, "TOKEN_REVOKED", "Tài khoản đã đăng nhập trên thiết bị khác", true,
         "This account was signed in on another device."},
        // An expired token says so by its code, whatever the message.
        {401, "TOKEN_EXPIRED", "đăng nhập trên thiết bị khác", true, "Your session has expired. Please sign in again."},
        {500, "TOKEN_REVOKED", "busy", false, nullptr},
        {401, "", "no code", false, nullptr},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        acceptOnly(harness.service, "a2");
        harness.service.reply("POST", refresh,
                              FakeReply::error(c.status, QString::fromLatin1(c.code), QString::fromUtf8(c.message)));
        harness.attempt(parent.fetchUserPinStatus());
        harness.settle();
        EXPECT_EQ(parent.hasSession(), !c.signsOut) << c.code;
        EXPECT_EQ(parent.signedIn(), !c.signsOut) << c.code;
        EXPECT_EQ(parent.banner(), c.banner ? std::optional(QString::fromUtf8(c.banner)) : std::nullopt) << c.code;
        if (c.signsOut) {
            // Signing out because of a refused renewal still tells the service, once.
            EXPECT_EQ(harness.service.count("POST", QStringLiteral("api/v1/auth/logout")), 1);
            // The family stays known; the lists go.
            EXPECT_EQ(parent.familyName(), QStringLiteral("Nguyen"));
            EXPECT_EQ(parent.displayName(), QStringLiteral("Mom"));
        }
    }
}

// Restoring needs the remember setting and both tokens. It only loads what is stored: hasSession()
// turns true while signedIn() stays false, and no request leaves.
TEST(ParentSession, RememberedTokensAtLaunch)
{
    struct Case
    {
        bool remember;
        bool access;
        bool refresh;
        bool restored;
        // Whether a stored access token survives the launch. It is checked together with `access`,
        // because a token that was never stored cannot be kept. With access alone the session is
        // not restored, yet the token stays; with remembering off both tokens are there, but the
        // access token is removed.
        bool kept;
    };
    const Case cases[] = {
        {true, true, true, true, true},
        {true, true, false, false, true},
        {true, false, false, false, false},
        {false, true, true, false, false},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        harness.settings.setBoolean(SettingsKeys::rememberSession, c.remember);
        harness.settings.setString(SettingsKeys::parentFamilyName, QStringLiteral("Tran"));
        harness.settings.setBoolean(SettingsKeys::legacyRememberMe, true);
        if (c.access)
            harness.secureStore.setStored(SettingsKeys::accessTokenAccount, QStringLiteral("a0"));
        if (c.refresh)
            harness.secureStore.setStored(SettingsKeys::refreshTokenAccount, QStringLiteral("r0"));
        ParentController &parent = harness.make();
        parent.restoreSessionOnLaunch();
        harness.settle();
        const auto label = testing::Message() << c.remember << c.access << c.refresh;
        EXPECT_EQ(parent.hasSession(), c.restored) << label;
        EXPECT_FALSE(parent.signedIn()) << label;
        EXPECT_EQ(parent.familyName(), c.restored ? QStringLiteral("Tran") : QString()) << label;
        EXPECT_EQ(harness.secureStore.stored(SettingsKeys::accessTokenAccount).has_value(), c.kept && c.access)
            << label;
        // The legacy setting goes in every case, restored or not.
        EXPECT_FALSE(harness.settings.contains(SettingsKeys::legacyRememberMe));
        EXPECT_TRUE(harness.service.requests().isEmpty()) << label;
    }
}

// The switch decides only where tokens are kept, not whether the parent is signed in: turning it
// off empties the store, and the session in memory goes on.
TEST(ParentSession, TheRememberSwitchWritesAndEmptiesTheKeychain)
{
    ParentHarness harness;
    ParentController &parent = harness.makeSignedIn();
    harness.settle();
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::accessTokenAccount));

    int announced = 0;
    QObject::connect(&parent, &ParentController::changed, &parent, [&announced] { ++announced; });
    parent.setRememberSession(true);
    harness.settle();
    // At least one announcement is required; the exact number is left open.
    EXPECT_GE(announced, 1);
    EXPECT_EQ(harness.secureStore.stored(SettingsKeys::accessTokenAccount), QStringLiteral("a1"));
    EXPECT_EQ(harness.secureStore.stored(SettingsKeys::refreshTokenAccount), QStringLiteral("r1"));

    // A renewal while remembered stores the new tokens.
    harness.service.reply("POST", refresh, 200, jsonObject(R"({"tokens":{"accessToken":"a2","refreshToken":"r2"}})"));
    acceptOnly(harness.service, "a2");
    harness.attempt(parent.fetchUserPinStatus());
    harness.settle();
    EXPECT_EQ(harness.secureStore.stored(SettingsKeys::accessTokenAccount), QStringLiteral("a2"));
    EXPECT_EQ(harness.secureStore.stored(SettingsKeys::refreshTokenAccount), QStringLiteral("r2"));

    parent.setRememberSession(false);
    harness.settle();
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::accessTokenAccount));
    EXPECT_FALSE(harness.secureStore.stored(SettingsKeys::refreshTokenAccount));
    EXPECT_TRUE(parent.hasSession());
}

// Separates a session that is refused from a service that cannot answer: 403 is rejected, while
// 502 or a dropped connection is unreachable and says nothing about the session.
TEST(ParentSession, CheckSession)
{
    struct Case
    {
        std::optional<QString> family;
        FakeReply reply;
        ParentController::SessionCheck check;
        // How many PIN status requests the check may cost. Another family than the stored fam_1 is
        // rejected with none, without asking the service.
        int requests;
    };
    const Case cases[] = {
        {std::nullopt, FakeReply::json(200, jsonObject(R"({"hasPin":true})")), ParentController::SessionCheck::valid,
         1},
        {QStringLiteral("fam_other"), FakeReply::json(200, {}), ParentController::SessionCheck::rejected, 0},
        {QString(), FakeReply::error(403, QStringLiteral("FORBIDDEN")), ParentController::SessionCheck::rejected, 1},
        {std::nullopt, FakeReply::error(502, QString()), ParentController::SessionCheck::unreachable, 1},
        // Qt sends a request again once when its connection drops unanswered.
        {std::nullopt, FakeReply::dropConnection(), ParentController::SessionCheck::unreachable, 2},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        ParentController &parent = harness.makeSignedIn();
        harness.settings.setString(SettingsKeys::parentFamilyId, QStringLiteral("fam_1"));
        harness.service.reply("GET", pinStatus, c.reply);
        EXPECT_EQ(harness.run(parent.checkSession(c.family)), c.check);
        EXPECT_EQ(harness.service.count("GET", pinStatus), c.requests);
    }
    ParentHarness signedOut;
    EXPECT_EQ(signedOut.run(signedOut.make().checkSession(std::nullopt)), ParentController::SessionCheck::rejected);
}

// loginWithEmail() finishes while the family fetch is still open, so the rest of the sign-in runs
// on behind it. A sign-out in that gap must stop it: the late reply may not store the name Le, and
// neither the device list nor the sync socket may be requested.
TEST(ParentSession, ASignInContinuationAfterSignOutChangesNothing)
{
    ParentHarness harness;
    harness.service.reply("POST", QStringLiteral("api/v1/auth/login"), 200,
                          ParentHarness::sessionReply(QStringLiteral("a1"), QStringLiteral("r1")));
    harness.service.reply(
        "GET", QStringLiteral("api/v1/family"),
        FakeReply::json(200, jsonObject(R"({"family":{"familyId":"fam_2","familyName":"Le"}})")).held());
    ParentController &parent = harness.make();
    harness.run(parent.loginWithEmail(QStringLiteral("mom@example.com"), QStringLiteral("pw")));
    harness.waitUntil([&] { return harness.service.heldCount() == 1; }, "family fetch held");
    parent.logout();
    harness.service.releaseHeld();
    harness.settle();
    EXPECT_EQ(parent.familyName(), QString());
    EXPECT_FALSE(harness.settings.contains(SettingsKeys::parentFamilyName));
    EXPECT_EQ(harness.service.count("GET", QStringLiteral("api/v1/devices")), 0);
    EXPECT_TRUE(harness.service.requests(QStringLiteral("/sync/ws")).isEmpty());
    EXPECT_FALSE(parent.signedIn());
}

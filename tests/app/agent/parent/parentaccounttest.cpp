/*
 * Drives the parent's account calls against a fake service: sign-in, registration, password reset
 * and resending the confirmation mail. A successful sign-in is followed on to the stored family
 * and refresh token, the reload and the realtime link. The requests recorded by the service show
 * what was really sent. Messages take two ways: sign-in failures and the answer to a password
 * reset go to the banner, while registration and the resend hand theirs back to the caller.
 */
#include "parentharness.h"

#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

const QString login = QStringLiteral("api/v1/auth/login");
const QString registration = QStringLiteral("api/v1/auth/register");

} // namespace

TEST(ParentAccount, SignInStartsTheLiveSessionAndFetchesTheFamily)
{
    ParentHarness harness;
    // Set before makeSignedIn, which has already run the sign-in when it returns.
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    ParentController &parent = harness.makeSignedIn(true);

    const QJsonObject sent = harness.service.requests(login).constFirst().json();
    EXPECT_EQ(sent, jsonObject(R"({"email":"mom@example.com","password":"pw","deviceId":"dev_mac_me"})"));
    // There is no access token yet, so the sign-in goes out without this header.
    EXPECT_FALSE(harness.service.requests(login).constFirst().header("Authorization"));
    EXPECT_TRUE(parent.signedIn());
    EXPECT_TRUE(parent.hasSession());
    EXPECT_FALSE(parent.loading());
    EXPECT_EQ(parent.familyName(), QStringLiteral("Nguyen"));
    EXPECT_EQ(parent.familyId(), QStringLiteral("fam_1"));
    EXPECT_EQ(parent.displayName(), QStringLiteral("Mom"));
    EXPECT_EQ(harness.settings.string(SettingsKeys::parentFamilyName), QStringLiteral("Nguyen"));
    EXPECT_EQ(harness.settings.string(SettingsKeys::parentFamilyId), QStringLiteral("fam_1"));
    EXPECT_EQ(harness.secureStore.stored(SettingsKeys::refreshTokenAccount), QStringLiteral("r1"));

    // The reload runs devices, history, requests in this order.
    QStringList order;
    // The filter leaves out the sign-in and the link's upgrade, so only the order among the
    // reload's own requests is checked.
    for (const RecordedRequest &request : harness.service.requests()) {
        if (request.path.startsWith(QStringLiteral("/api/v1/devices"))
            || request.path.contains(QStringLiteral("history")) || request.path.contains(QStringLiteral("extra-time")))
            order << request.path;
    }
    // Further matching requests may follow, so only the first three are compared.
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.mid(0, 3),
              (QStringList{QStringLiteral("/api/v1/devices"), QStringLiteral("/api/v1/commands/history"),
                           QStringLiteral("/api/v1/family/extra-time")}));
    const RecordedRequest upgrade = harness.service.requests(QStringLiteral("/sync/ws")).constFirst();
    EXPECT_EQ(upgrade.query.queryItemValue(QStringLiteral("familyId")), QStringLiteral("fam_1"));
    EXPECT_EQ(upgrade.query.queryItemValue(QStringLiteral("deviceId")), ParentHarness::thisComputer);
    // The link is opened with a1, not with the refresh token r1 that went to the secure store.
    EXPECT_EQ(upgrade.query.queryItemValue(QStringLiteral("token")), QStringLiteral("a1"));
}

TEST(ParentAccount, SignInFailuresReportInTheBanner)
{
    struct Case
    {
        FakeReply reply;
        const char *banner;
    };
    // CHILD_DEVICE_LOCKED has a text of its own, which replaces the server's "locked". For
    // BAD_CREDENTIALS the server's message is shown as it came. A 200 that brings only an access
    // token is no session and counts as a failure.
    const Case cases[] = {
        {FakeReply::error(403, QStringLiteral("CHILD_DEVICE_LOCKED"), QStringLiteral("locked")),
         "This computer is managed by another family, so this account can't sign in here. Limits stay on."},
        {FakeReply::error(401, QStringLiteral("BAD_CREDENTIALS"), QStringLiteral("Sai mật khẩu")), "Sai mật khẩu"},
        {FakeReply::json(200, jsonObject(R"({"tokens":{"accessToken":"a"}})")),
         "The server didn't return a sign-in session."},
    };
    for (const Case &c : cases) {
        // A new harness for each case lets constFirst find this case's request and carries no
        // session over.
        ParentHarness harness;
        harness.service.reply("POST", login, c.reply);
        ParentController &parent = harness.make();
        harness.run(parent.loginWithEmail(QStringLiteral(" mom@example.com\n"), QStringLiteral(" pw ")));
        // The expected texts are UTF-8 bytes, one of them with Vietnamese letters, so they are
        // decoded before the comparison.
        EXPECT_EQ(parent.banner(), QString::fromUtf8(c.banner));
        EXPECT_FALSE(parent.hasSession());
        EXPECT_FALSE(parent.loading());
        // The password is sent exactly as typed, since spaces may belong to it; the email loses
        // the space and the line break around it.
        EXPECT_EQ(harness.service.requests(login).constFirst().json().value(QStringLiteral("password")),
                  QStringLiteral(" pw "));
        EXPECT_EQ(harness.service.requests(login).constFirst().json().value(QStringLiteral("email")),
                  QStringLiteral("mom@example.com"));
    }
}

TEST(ParentAccount, RegistrationReplyShapes)
{
    struct Case
    {
        FakeReply reply;
        // In order: signed in, confirmation by mail still needed, and the error text if there is
        // one.
        ParentController::Registration outcome;
        bool session;
    };
    // The demand for verification outweighs the tokens: the first reply brings both of them and
    // still opens no session. Without the demand and without tokens the registration fails with a
    // text. The last reply is a 409 where sign-in got a 403, yet the text is the same, so it
    // follows the error code and not the status.
    const Case cases[] = {
        {FakeReply::json(
             200, jsonObject(R"({"requiresVerification":true,"tokens":{"accessToken":"a","refreshToken":"r"}})")),
         {false, true, std::nullopt},
         false},
        {FakeReply::json(200, ParentHarness::sessionReply(QStringLiteral("a"), QStringLiteral("r"))),
         {true, false, std::nullopt},
         true},
        {FakeReply::json(200, jsonObject(R"({"requiresVerification":false})")),
         {false, false, QStringLiteral("The server didn't return a sign-in session.")},
         false},
        {FakeReply::error(409, QStringLiteral("CHILD_DEVICE_LOCKED")),
         {false, false,
          QStringLiteral(
              "This computer is managed by another family, so this account can't sign in here. Limits stay on.")},
         false},
    };
    for (const Case &c : cases) {
        ParentHarness harness;
        harness.service.reply("POST", registration, c.reply);
        ParentController &parent = harness.make();
        EXPECT_EQ(harness.run(parent.registerWithEmail(QStringLiteral(" Nguyen "), QStringLiteral(" Mom "),
                                                       QStringLiteral("mom@example.com "), QStringLiteral(" pw"))),
                  c.outcome);
        EXPECT_EQ(parent.hasSession(), c.session);
        EXPECT_EQ(parent.signedIn(), c.session);
        EXPECT_FALSE(parent.loading());
        // The outcome already carries the error text, so the banner stays empty in the failing
        // cases as well.
        EXPECT_FALSE(parent.banner());
        // Both names and the email are trimmed, while the password keeps its leading space.
        EXPECT_EQ(harness.service.requests(registration).constFirst().json(),
                  jsonObject(R"({"familyName":"Nguyen","displayName":"Mom","email":"mom@example.com","password":" pw",
                                 "deviceId":"dev_mac_me"})"));
        harness.settle();
    }
}

TEST(ParentAccount, ResetAndConfirmationMails)
{
    ParentHarness harness;
    ParentController &parent = harness.make();
    const QString forgot = QStringLiteral("api/v1/auth/password/forgot");
    const QString resend = QStringLiteral("api/v1/auth/email/resend");

    // Blank input is stopped before the network. The reset returns without a word, whereas the
    // resend tells its caller that an email is needed.
    harness.run(parent.forgotPassword(QStringLiteral("  \n")));
    EXPECT_EQ(harness.run(parent.resendVerificationEmail(QStringLiteral(" "))),
              QStringLiteral("Please enter your email."));
    EXPECT_TRUE(harness.service.requests().isEmpty());
    EXPECT_FALSE(parent.banner());

    harness.service.reply("POST", forgot, 200, jsonObject(R"({"message":"Đã gửi"})"));
    harness.run(parent.forgotPassword(QStringLiteral(" mom@example.com ")));
    EXPECT_EQ(parent.banner(), QStringLiteral("Đã gửi"));
    EXPECT_EQ(harness.service.requests(forgot).constFirst().json(), jsonObject(R"({"email":"mom@example.com"})"));
    // The message is a number here, so it is not taken and the built-in text stands in for it.
    harness.service.reply("POST", forgot, 200, jsonObject(R"({"message":5})"));
    harness.run(parent.forgotPassword(QStringLiteral("mom@example.com")));
    EXPECT_EQ(parent.banner(), QStringLiteral("If the email is valid, a password reset link has been sent."));

    // The 202 status is enough for success; no message from the server is needed.
    harness.service.reply("POST", resend, 202);
    EXPECT_EQ(harness.run(parent.resendVerificationEmail(QStringLiteral("mom@example.com"))),
              QStringLiteral("Confirmation email sent again. Please check your inbox."));
    // A dropped connection gives neither a status nor an error code, so the general text for an
    // unreachable server is returned. It is a plain string like the success text, not an
    // exception.
    harness.service.reply("POST", resend, FakeReply::dropConnection());
    EXPECT_EQ(harness.run(parent.resendVerificationEmail(QStringLiteral("mom@example.com"))),
              QStringLiteral("Can't reach the server. Check your connection and try again."));
    // Checked after the dropped connection, because a failed call must end the loading state too.
    EXPECT_FALSE(parent.loading());
}

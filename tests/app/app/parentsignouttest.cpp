/*
 * Ends parent sessions while a reply is outstanding or the keyring refuses deletion, and checks
 * that nothing of the old session comes back. The first test holds an action's reply at the
 * service, ends the session, releases the reply and then compares banner, requests and token. The
 * second leaves tokens in a store that refuses writes, relaunches, and later opens the store. Both
 * turn on remembering before the application is made, and let writes fail only after the sign-in
 * has stored its tokens.
 */
#include "parentappharness.h"

#include "Parent/parenttokenstore.h"
#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <gtest/gtest.h>

namespace {

const QString refreshPath = QStringLiteral("api/v1/auth/refresh");
const QString loginPath = QStringLiteral("api/v1/auth/login");
const QString requestsPath = QStringLiteral("api/v1/family/extra-time");

// Runs an action of the console to its end.
QCoro::Task<> finish(QCoro::Task<> action, bool &done)
{
    // The task is taken by value and so lives in this coroutine's frame until it ends; done is a
    // reference and must outlive it.
    co_await std::move(action);
    done = true;
}

// True while either token is left, so a deletion that removed just one of the two still counts as
// not done.
bool keychainHoldsTokens(const ParentHarness &harness)
{
    return harness.secureStore.stored(SettingsKeys::accessTokenAccount)
        || harness.secureStore.stored(SettingsKeys::refreshTokenAccount);
}

} // namespace

// Each action's request is in flight when the parent signs out (the keyring
// refusing the deletion meanwhile) or another parent signs in; then its
// reply arrives. The service would grant a renewal, so any renewal, repeat,
// follow-up or reload would show as a request.
TEST(ParentSignOut, AReplyForAnEndedSessionIsDropped)
{
    using Action = std::function<QCoro::Task<>(ParentController &)>;
    struct Case
    {
        const char *name;
        QByteArray method;
        const char *path;
        FakeReply success;
        Action act;
    };
    const Case actions[] = {
        {"send", "POST", "api/v1/commands/submit", FakeReply::json(200, jsonObject(R"({"state":"DELIVERED"})")),
         [](ParentController &parent) -> QCoro::Task<> {
             co_await parent.send(QStringLiteral("LOCK_NOW"), QStringLiteral("dev_kid"), QJsonObject());
         }},
        {"answer", "POST", "api/v1/family/extra-time/respond", FakeReply::json(200, QJsonObject()),
         [](ParentController &parent) -> QCoro::Task<> {
             const ExtraTimeRequest request{QStringLiteral("req_1"), QStringLiteral("dev_kid"), QStringLiteral("Bo"),
                                            15};
             co_await parent.respond(request, true, 30);
         }},
        {"rename", "PUT", "api/v1/devices/dev_kid", FakeReply::json(200, QJsonObject()),
         [](ParentController &parent) -> QCoro::Task<> {
             co_await parent.renameDevice(QStringLiteral("dev_kid"), QStringLiteral("Bo"));
         }},
        {"remove", "DELETE", "api/v1/devices/dev_kid", FakeReply::json(200, QJsonObject()),
         [](ParentController &parent) -> QCoro::Task<> { co_await parent.deleteDevice(QStringLiteral("dev_kid")); }},
        {"pair", "POST", "api/v1/devices/pair/verify", FakeReply::json(200, QJsonObject()),
         [](ParentController &parent) -> QCoro::Task<> {
             co_await parent.pairDevice(QStringLiteral("123456"), QStringLiteral("Bo"));
         }},
        {"policy save", "POST", "api/v1/policies/update", FakeReply::json(200, QJsonObject()),
         [](ParentController &parent) -> QCoro::Task<> {
             const ParentController::DevicePolicy base;
             const QList<ScheduleRule> rules;
             co_await parent.savePolicy(QStringLiteral("dev_kid"), base, rules);
         }},
    };
    for (const Case &action : actions) {
        // Six actions, each with two replies and two ways to end the session, make 24 runs, each
        // on a harness of its own.
        for (const bool rejected : {false, true}) {
            for (const bool otherAccount : {false, true}) {
                const auto label = testing::Message() << action.name << (rejected ? ", 401" : ", success")
                                                      << (otherAccount ? ", another parent" : ", signed out");
                ParentAppHarness harness;
                harness.settings.setBoolean(SettingsKeys::rememberSession, true);
                AppModel &model = harness.makeApp();
                harness.signIn();
                ParentController &parent = *harness.controller;
                harness.service.reply("POST", refreshPath, 200,
                                      jsonObject(R"({"tokens":{"accessToken":"a9","refreshToken":"r9"}})"));
                const FakeReply reply
                    = rejected ? FakeReply::error(401, QStringLiteral("TOKEN_EXPIRED")) : action.success;
                // The held reply stays at the service until releaseHeld, which fixes the order:
                // request sent, session ended, reply delivered.
                harness.service.reply(action.method, QString::fromLatin1(action.path), reply.held());

                bool done = false;
                // The returned task is dropped on purpose: a QCoro task starts at once and runs on
                // without its handle, so done is the sign that it ended.
                finish(action.act(parent), done);
                // Ending the session before the request has left would test an action that never
                // started, not a late reply.
                harness.waitUntil([&] { return harness.service.heldCount() == 1; }, "request in flight");
                // Has to come before the logout, which is what tries to delete the tokens.
                if (!otherAccount)
                    harness.secureStore.setFailsWrites(true);
                model.logout();
                // The logout request must be out before sentBefore is taken, or it would look like
                // one caused by the late reply.
                harness.waitForCount("POST", QStringLiteral("api/v1/auth/logout"), 1);
                if (otherAccount) {
                    harness.service.reply(
                        "POST", loginPath, 200,
                        ParentHarness::sessionReply(QStringLiteral("b1"), QStringLiteral("rb1"), std::nullopt));
                    harness.run(parent.loginWithEmail(QStringLiteral("dad@example.com"), QStringLiteral("pw")));
                    // The count covers the whole run, so 2 means the second parent's own load has
                    // gone out as well as the first one's.
                    harness.waitForCount("GET", requestsPath, 2);
                }
                // From here on the released reply is the one thing that could cause more requests.
                const qsizetype sentBefore = harness.service.requests().size();
                harness.service.releaseHeld();
                // First the action has to take its reply, then settle gives any follow-up it
                // started the time to show.
                harness.waitUntil([&] { return done; }, "action ended");
                harness.settle();

                // The one line left is the notice that the refused deletion
                // left the sign-in stored.
                const std::optional<QString> notice = otherAccount
                    ? std::nullopt
                    : std::optional(MacText::t(QStringLiteral("parent.signin_kept_body")));
                EXPECT_EQ(parent.banner(), notice) << label;
                EXPECT_EQ(harness.service.requests().size(), sentBefore) << label;
                // After the other parent's sign-in the token must still be b1, neither cleared by
                // the old 401 nor replaced by a9; after a plain sign-out there must be none.
                EXPECT_EQ(parent.accessToken(), otherAccount ? std::optional(QStringLiteral("b1")) : std::nullopt)
                    << label;
            }
        }
    }
}

// The logout call cannot reach the service and the keyring is locked.
TEST(ParentSignOut, AKeyringThatRefusesTheDeletionNeverUndoesASignOut)
{
    ParentAppHarness harness;
    harness.settings.setBoolean(SettingsKeys::rememberSession, true);
    harness.makeApp();
    harness.signIn();
    harness.service.reply("POST", QStringLiteral("api/v1/auth/logout"), FakeReply::dropConnection());
    harness.secureStore.setFailsWrites(true);
    harness.model->logout();
    harness.settle();
    // The session ends in memory even though both the service call and the deletion failed.
    EXPECT_FALSE(harness.controller->hasSession());
    EXPECT_TRUE(keychainHoldsTokens(harness));

    // Nothing asks the user again behind their back; the next start tries
    // again without a prompt, still refused.
    const int prompting = harness.secureStore.promptingWrites();
    // Four times the longest pause leaves room for timed retries, none of which may prompt.
    harness.time.advance(ParentTokenStore::retryPauseLimit * 4);
    EXPECT_TRUE(keychainHoldsTokens(harness));
    harness.relaunch();
    harness.settle();
    // The tokens are still stored and remembering is on, yet the ended session must not be
    // restored from them.
    EXPECT_FALSE(harness.controller->hasSession());
    EXPECT_EQ(harness.secureStore.promptingWrites(), prompting);

    // Once the keyring opens, the next try deletes them.
    harness.secureStore.setFailsWrites(false);
    // Opening the keyring sets off the next try, so the refusal has to be lifted before this.
    harness.secureStore.open();
    harness.settle();
    EXPECT_FALSE(keychainHoldsTokens(harness));
    EXPECT_EQ(harness.secureStore.promptingWrites(), prompting);
    // A mark left behind would make the next start throw away the tokens of a new sign-in.
    EXPECT_FALSE(harness.settings.contains(SettingsKeys::parentTokensVoid));
    EXPECT_EQ(harness.service.count("POST", refreshPath), 0);

    // A new sign-in is remembered as before.
    harness.signIn();
    harness.relaunch();
    // Fails if a leftover mark or a deletion still pending from the old session took the new
    // tokens.
    EXPECT_EQ(harness.controller->accessToken(), QStringLiteral("a1"));
}

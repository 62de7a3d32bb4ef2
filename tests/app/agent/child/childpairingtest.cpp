/*
 * Plays the pairing service for a ChildController: it asks for a code, shows it with a countdown,
 * polls its status and, once a family confirmed, stores the identity and starts the active loop. A
 * test scripts the service's reply before the step that sends the request, and scripting the same
 * path again replaces the reply for later requests. The virtual clock drives the countdown, the
 * polls and the retries, while waitUntil() and waitForRequests() let the real replies come in.
 * Held replies are released by hand, to have an answer arrive after the state it belongs to has
 * changed. Secrets are looked up after h.settle(), which lets outstanding work finish.
 */
#include "childharness.h"

#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString requestPath = QStringLiteral("api/v1/devices/pair/request");
const QString statusPath = QStringLiteral("api/v1/devices/pair/status");
const QString syncPath = QStringLiteral("api/v1/devices/sync");

QJsonObject codeReply(const QString &code, const QString &secret, int ttl = 900)
{
    return {{"pairingCode", code}, {"sharedSecret", secret}, {"ttlSeconds", ttl}};
}

// Names a family other than the "fam_1" that the refusal test stores, so the same reply is adopted
// on an unpaired computer and refused there.
const QJsonObject confirmed{{"status", "CONFIRMED"}, {"familyId", "fam_9"}, {"childId", "kid_9"}, {"childName", "Lan"}};

// The service issues the code "123456" with the secret "pending_1" and
// answers every status check "PENDING".
void scriptService(ChildHarness &h)
{
    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("123456"), QStringLiteral("pending_1")));
    h.service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
}

void waitUntil(const std::function<bool()> &done)
{
    // ASSERT_ needs a void function and leaves only this helper: after a timeout the test is
    // marked as failed but goes on with its next line.
    ASSERT_TRUE(QTest::qWaitFor(done, ChildHarness::waitMs));
}

// A computer without a pairing that asks for its first code.
ChildController &pairing(ChildHarness &h)
{
    // Returns before the request is answered, which the tests with a held code request need.
    ChildController &child = h.make();
    child.loadStoredIdentity();
    child.beginPairing();
    return child;
}

// The same, once the first request's outcome is shown.
ChildController &showingCode(ChildHarness &h)
{
    ChildController &child = pairing(h);
    // An error ends the wait too, so tests of a failing first request can use this helper as well.
    waitUntil([&] { return !child.published().pairingCode().isEmpty() || child.published().pairingError(); });
    return child;
}

// Moves on to the next status check of the first minute (every 3 s from the
// start of pairing) and waits until it came.
void nextStatusCheck(ChildHarness &h)
{
    // Counted before the clock moves, so that the wait is for one check more. The clock must stand
    // on a check or at the start: from 3 s it goes to 6 s, but after a stray advance(2) the checks
    // and these steps would no longer fall together.
    const int checks = int(h.requests(statusPath).size());
    h.time.advance(3);
    h.waitForRequests(statusPath, checks + 1);
}

class ChildPairing : public ::testing::Test
{
protected:
    // Runs before the test's body, so every test of this fixture can override the replies but need
    // not script them.
    ChildPairing() { scriptService(h); }

    ChildHarness h;
};

} // namespace

TEST_F(ChildPairing, ACodeIsRequestedShownAndCountedDown)
{
    struct Case
    {
        std::optional<QString> name;
        QString sent;
    };
    // An absent name and an empty one are different values of the optional; both have to lead to
    // this fallback.
    const QString fallback = MacText::t(QStringLiteral("child.default_mac_name"));
    for (const Case &c : {Case{QStringLiteral("Bé Mai's laptop"), QStringLiteral("Bé Mai's laptop")},
                          Case{std::nullopt, fallback}, Case{QString(), fallback}}) {
        SCOPED_TRACE(c.sent.toStdString());
        h.deviceInfo.name = c.name;
        // The harness is shared by the three rounds, so this count is also the index of the
        // request that the coming round sends.
        const qsizetype before = h.requests(requestPath).size();
        ChildController &child = showingCode(h);

        const RecordedRequest sent = h.requests(requestPath).at(before);
        EXPECT_EQ(sent.json(),
                  QJsonObject({{"deviceId", child.published().deviceId()},
                               {"platform", "Linux"},
                               {"osVersion", h.deviceInfo.os},
                               {"deviceName", c.sent}}));
        // There is no secret to sign with before the service has issued one.
        EXPECT_EQ(sent.header("Authorization"), std::nullopt);
        EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
        EXPECT_EQ(child.published().pairingCode(), QStringLiteral("123456"));
        EXPECT_EQ(child.published().pairingSecondsLeft(), 900);
        EXPECT_EQ(child.published().pairingError(), std::nullopt);
        h.settle();
        // The pending secret belongs in the secure store; the check below makes sure that it is
        // not in the plain settings as well.
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), QStringLiteral("pending_1"));
        EXPECT_FALSE(h.settings.contains(SettingsKeys::legacyPendingSecret));

        h.time.advance(2);
        EXPECT_EQ(child.published().pairingSecondsLeft(), 898);
        // Ends this round's countdown, which would otherwise run on beside the next controller's.
        child.stop();
    }
}

TEST_F(ChildPairing, TheCodesLifetimeComesFromTheReply)
{
    // Without ttlSeconds in the reply, the code counts down from 600.
    h.service.reply("POST", requestPath, 200, {{"pairingCode", "111111"}, {"sharedSecret", "s"}});
    ChildController &child = showingCode(h);
    EXPECT_EQ(child.published().pairingSecondsLeft(), 600);

    // A code that lives no time at all is replaced at the first tick.
    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("222222"), QStringLiteral("s2"), 0));
    child.beginPairing();
    waitUntil([&] { return child.published().pairingCode() == u"222222"; });
    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("333333"), QStringLiteral("s3")));
    h.time.advance(1);
    waitUntil([&] { return child.published().pairingCode() == u"333333"; });
    // The first code, the one asked for by hand, and the replacement of the code that had no
    // lifetime.
    EXPECT_EQ(h.requests(requestPath).size(), 3);
    // Only one second passed in all, short of the first check at 3 s.
    EXPECT_TRUE(h.requests(statusPath).isEmpty());
}

TEST_F(ChildPairing, AnIncompleteReplyIsRefusedAndLeavesTheShownCode)
{
    ChildController &child = showingCode(h);
    // Lets "pending_1" reach the secure store before the bad replies come, so that the lookups in
    // the loop show that it was kept.
    h.settle();
    const QString refused = MacText::t(QStringLiteral("child.code_failed"));
    // Code and secret must both be there, as strings, and the secret must not be empty: a code
    // without its secret could be shown, but its status never asked for. The number 999999 is
    // refused rather than turned into text.
    for (const char *reply :
         {R"({"sharedSecret":"s"})", R"({"pairingCode":"999999"})", R"({"pairingCode":"999999","sharedSecret":""})",
          R"({"pairingCode":999999,"sharedSecret":"s"})", R"({"pairingCode":"999999","sharedSecret":7})"}) {
        SCOPED_TRACE(reply);
        h.service.reply("POST", requestPath, 200, object(reply));
        child.beginPairing();
        waitUntil([&] { return child.published().pairingError().has_value(); });
        EXPECT_EQ(child.published().pairingError(), refused);
        // The old code and its secret stay together, so a family can still confirm the code on the
        // screen.
        EXPECT_EQ(child.published().pairingCode(), QStringLiteral("123456"));
        h.settle();
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), QStringLiteral("pending_1"));
    }
    // The countdown of the earlier code runs on and keeps polling it.
    nextStatusCheck(h);
    EXPECT_EQ(h.requests(statusPath).constFirst().query.queryItemValue(QStringLiteral("pairingCode")),
              QStringLiteral("123456"));
}

TEST_F(ChildPairing, AFailedRequestIsTriedAgainAfterFifteenSeconds)
{
    h.service.reply("POST", requestPath, 503, {{"error", "Service down"}});
    ChildController &child = showingCode(h);
    // The message comes from the "error" field of the reply, not from the app's own texts.
    EXPECT_EQ(child.published().pairingError(), QStringLiteral("Service down"));
    EXPECT_TRUE(child.published().pairingCode().isEmpty());

    // One second short of the retry: nothing is sent at 14 s, and the one second added below makes
    // it 15.
    h.time.advance(14);
    h.settle();
    EXPECT_EQ(h.requests(requestPath).size(), 1);

    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("654321"), QStringLiteral("pending_2")));
    h.time.advance(1);
    waitUntil([&] { return !child.published().pairingCode().isEmpty(); });
    EXPECT_EQ(child.published().pairingCode(), QStringLiteral("654321"));
    // The next good code also clears the error of the failed request.
    EXPECT_EQ(child.published().pairingError(), std::nullopt);
    EXPECT_EQ(h.requests(requestPath).size(), 2);
}

TEST_F(ChildPairing, TheStatusIsPolledEveryThreeThenFiveThenTenSeconds)
{
    QList<int> polledAt;
    // Set only after the code is shown, which is early enough: the clock has not moved by then, so
    // no check has come yet.
    double start = 0;
    h.service.on("GET", statusPath, [&](const RecordedRequest &) {
        polledAt.append(qRound(h.time.elapsed() - start));
        return FakeReply::json(200, QJsonObject{{"status", "PENDING"}});
    });
    ChildController &child = showingCode(h);
    start = h.time.elapsed();

    QList<int> expected;
    // Gives 3, 6 and so on to 57, which is 19 checks. There is none at 60, because from the first
    // full minute on the gap is 5 s.
    for (int tick = 3; tick < 60; tick += 3)
        expected << tick;
    // The gap is measured from the last check, not from the minute: 57 + 5 = 62, then on to 297,
    // which is 48 checks.
    for (int tick = 62; tick < 300; tick += 5)
        expected << tick;
    // From 300 s on the gap is 10 s: 297 + 10 = 307, then 317.
    expected << 307 << 317;
    for (int tick = 1; tick <= 320; ++tick) {
        h.time.advance(1);
        // Each check has to arrive before the clock moves on, or it would be recorded with a later
        // second. Tick 62 has index 19, so 20 requests are waited for. A check at any other tick
        // is not waited for, but shows in the final comparison.
        if (expected.contains(tick))
            h.waitForRequests(statusPath, int(expected.indexOf(tick)) + 1);
    }
    h.settle();
    EXPECT_EQ(polledAt, expected);

    const RecordedRequest first = h.requests(statusPath).constFirst();
    EXPECT_EQ(
        first.query.queryItems(),
        (QList<std::pair<QString, QString>>{{"deviceId", child.published().deviceId()}, {"pairingCode", "123456"}}));
    // The secret travels only in this header, joined to the device id; the query carries the id
    // and the code.
    EXPECT_EQ(first.header("Authorization"), "Device " + child.published().deviceId().toUtf8() + ":pending_1");
    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
}

TEST(ChildPairingConfirmation, AdoptsTheIdentityAndStartsTheActiveLoop)
{
    struct Case
    {
        QJsonObject reply;
        QString childId;
        QString childName;
    };
    // Only the family id is required. Without a child id and name the pairing is adopted all the
    // same, and both are stored as empty strings.
    for (const Case &c : {Case{confirmed, QStringLiteral("kid_9"), QStringLiteral("Lan")},
                          Case{{{"status", "CONFIRMED"}, {"familyId", "fam_9"}}, QString(), QString()}}) {
        SCOPED_TRACE(c.childId.toStdString());
        ChildHarness h;
        scriptService(h);
        h.service.reply("GET", statusPath, 200, c.reply);
        // Leftovers of an earlier life of the computer: a manual lock, PIN verifiers and an old
        // pending secret. None of them may survive into the new family.
        ChildState locked;
        locked.manualLock = true;
        ChildStateStore(h.settings, h.paths).save(locked);
        h.settings.setData(SettingsKeys::familyPinVerifiersBound, "{}");
        h.settings.setString(SettingsKeys::legacyFamilyPinVerifiers, QStringLiteral("old"));
        h.settings.setString(SettingsKeys::legacyPendingSecret, QStringLiteral("old"));

        ChildController &child = showingCode(h);
        int paired = 0;
        QObject::connect(&child, &ChildController::pairedStateChanged, [&] { ++paired; });
        // Shows that the stored lock was really loaded; without this, the comparison with an empty
        // state below would prove nothing.
        ASSERT_TRUE(child.published().state().manualLock);
        nextStatusCheck(h);
        waitUntil([&] { return paired == 1; });

        EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
        EXPECT_TRUE(child.published().enforcing());
        EXPECT_TRUE(child.hasCredentials());
        EXPECT_EQ(child.published().childName(), c.childName);
        EXPECT_EQ(child.published().state(), ChildState());
        // Reset on disk as well as in memory, or the old lock would return at the next start.
        EXPECT_EQ(ChildStateStore(h.settings, h.paths).load(), ChildState());
        EXPECT_EQ(h.settings.string(SettingsKeys::familyId), QStringLiteral("fam_9"));
        EXPECT_EQ(h.settings.string(SettingsKeys::childId), c.childId);
        EXPECT_EQ(h.settings.string(SettingsKeys::childName), c.childName);
        EXPECT_TRUE(h.settings.boolean(SettingsKeys::isPaired));
        EXPECT_EQ(h.settings.string(SettingsKeys::pairedServerHost), h.service.baseUrl().host());
        EXPECT_FALSE(h.settings.contains(SettingsKeys::familyPinVerifiersBound));
        EXPECT_FALSE(h.settings.contains(SettingsKeys::legacyFamilyPinVerifiers));
        EXPECT_FALSE(h.settings.contains(SettingsKeys::legacyPendingSecret));
        h.settle();
        // The pending secret becomes the device secret, and its old entry is removed.
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("pending_1"));
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), std::nullopt);

        // The active loop runs with the adopted secret, and pairing is over.
        const QList<RecordedRequest> synced = h.waitForRequests(syncPath, 1);
        EXPECT_EQ(synced.first().header("Authorization"),
                  "Device " + child.published().deviceId().toUtf8() + ":pending_1");
        // At a check every 3 s, these 30 s would have brought ten more if polling still ran.
        h.time.advance(30);
        h.settle();
        EXPECT_EQ(h.requests(statusPath).size(), 1);
        EXPECT_EQ(paired, 1);
    }
}

// The family holds this computer once it confirmed: a secret the keychain
// refused would be lost at the next start, so nothing counts as paired until
// it is stored, and the screen says why the computer still waits.
TEST_F(ChildPairing, AConfirmationWhoseSecretTheKeychainRefusesIsTriedAgain)
{
    h.service.reply("GET", statusPath, 200, confirmed);
    ChildController &child = showingCode(h);
    int paired = 0;
    QObject::connect(&child, &ChildController::pairedStateChanged, [&] { ++paired; });
    // Refused only once the code is shown, so the failure hits the storing of the confirmed
    // secret.
    h.secureStore.setFailsWrites(true);
    nextStatusCheck(h);
    h.settle();

    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_EQ(child.published().pairingError(), MacText::t(QStringLiteral("child.pair_not_saved")));
    EXPECT_FALSE(h.settings.contains(SettingsKeys::isPaired));
    EXPECT_EQ(paired, 0);
    // The keychain still refuses, so the attempt made in these 5 s must leave the computer waiting
    // as before.
    h.time.advance(5);
    h.settle();
    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);

    h.secureStore.setFailsWrites(false);
    // Nobody has to act: the next attempt falls within these 5 s and finishes the pairing.
    h.time.advance(5);
    waitUntil([&] { return paired == 1; });
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
    EXPECT_EQ(child.published().pairingError(), std::nullopt);
    EXPECT_TRUE(h.settings.boolean(SettingsKeys::isPaired));
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("pending_1"));
    // The family confirmed once: the service is not asked again.
    EXPECT_EQ(h.requests(statusPath).size(), 1);
    h.settle();
}

TEST_F(ChildPairing, AConfirmationWithoutAFamilyKeepsWaiting)
{
    int checks = 0;
    // No family, an empty one, a number instead of a string, a status in lower case, and no status
    // at all. Each counts as not confirmed yet, and none of them ends the polling.
    const QList<QJsonObject> replies{object(R"({"status":"CONFIRMED"})"),
                                     object(R"({"status":"CONFIRMED","familyId":""})"),
                                     object(R"({"status":"CONFIRMED","familyId":7})"),
                                     object(R"({"status":"confirmed","familyId":"f"})"), object(R"({"familyId":"f"})")};
    h.service.on("GET", statusPath, [&](const RecordedRequest &) {
        // Hands out the replies in order, and repeats the last one should more checks come than
        // there are replies.
        return FakeReply::json(200, replies.value(checks++, replies.last()));
    });
    ChildController &child = showingCode(h);
    h.settle();
    // Taken after the first code is stored, so that any key added by a half-adopted confirmation
    // would stand out.
    const QStringList before = h.settings.keys();

    // Five checks take 15 s, well within the first minute that nextStatusCheck() is made for.
    for (qsizetype i = 0; i < replies.size(); ++i)
        nextStatusCheck(h);
    h.settle();

    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_FALSE(child.hasCredentials());
    EXPECT_EQ(h.settings.keys(), before);
    EXPECT_EQ(child.published().pairingCode(), QStringLiteral("123456"));
}

TEST_F(ChildPairing, AnExpiredCodeIsReplaced)
{
    h.service.reply("GET", statusPath, 200, {{"status", "EXPIRED"}});
    ChildController &child = showingCode(h);
    // Scripted after the first code is shown, so only the request that follows the expiry gets
    // this one. The service's word is enough: the countdown still has most of its 900 s left.
    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("888888"), QStringLiteral("pending_8")));

    nextStatusCheck(h);
    waitUntil([&] { return child.published().pairingCode() == u"888888"; });
    h.settle();
    EXPECT_EQ(h.requests(requestPath).size(), 2);
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), QStringLiteral("pending_8"));
}

TEST_F(ChildPairing, OverlappingConfirmationsAreAdoptedOnce)
{
    // Held for every request to this path, so that two checks can be open at once.
    h.service.reply("GET", statusPath, FakeReply::json(200, confirmed).held());
    ChildController &child = showingCode(h);
    int paired = 0;
    QObject::connect(&child, &ChildController::pairedStateChanged, [&] { ++paired; });
    const qsizetype started = ChildHarness::logLines(QStringLiteral("CHILD_ACTIVE")).size();

    // A slow service: the check of tick 6 starts before the one of tick 3
    // was answered.
    nextStatusCheck(h);
    nextStatusCheck(h);
    // Both checks must be open before either is answered, or the two confirmations would not
    // overlap.
    ASSERT_EQ(h.service.heldCount(), 2);
    EXPECT_TRUE(h.service.releaseHeld());
    EXPECT_TRUE(h.service.releaseHeld());
    // Waits for more than zero rather than for one, so that a double adoption fails on the count
    // below instead of running into the timeout.
    waitUntil([&] { return paired > 0; });
    h.settle();

    EXPECT_EQ(paired, 1);
    // One start of the active loop in the log and one background hold: the second confirmation
    // must not start anything again.
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("CHILD_ACTIVE")).size(), started + 1);
    EXPECT_EQ(h.background.held(), 1);
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("pending_1"));
    EXPECT_TRUE(child.hasCredentials());
}

// The held answer confirms "123456", but by the time it arrives "777777" is shown with another
// secret. Adopting it would tie the family to a code and secret that the computer has given up.
TEST_F(ChildPairing, AnAnswerAboutAReplacedCodeChangesNothing)
{
    h.service.reply("GET", statusPath, FakeReply::json(200, confirmed).held());
    ChildController &child = showingCode(h);
    nextStatusCheck(h);
    ASSERT_EQ(h.service.heldCount(), 1);

    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("777777"), QStringLiteral("pending_7")));
    child.beginPairing();
    waitUntil([&] { return child.published().pairingCode() == u"777777"; });
    EXPECT_TRUE(h.service.releaseHeld());
    h.settle();

    // The new code goes on waiting for its own confirmation, with its own secret still in the
    // store.
    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_FALSE(child.hasCredentials());
    EXPECT_FALSE(h.settings.contains(SettingsKeys::familyId));
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), QStringLiteral("pending_7"));
}

TEST_F(ChildPairing, ARequestAnsweredAfterPairingEndedChangesNothing)
{
    struct Case
    {
        const char *name;
        // What ends the pairing while the code request is still unanswered.
        std::function<void(ChildController &)> end;
        FakeReply reply;
    };
    const FakeReply code = FakeReply::json(200, codeReply(QStringLiteral("123456"), QStringLiteral("pending_1")));
    const FakeReply failure = FakeReply::json(503, QJsonObject{{"error", "down"}});
    // Both kinds of late reply matter: a code would be shown and counted down, and a failure would
    // set an error and plan a retry after 15 s.
    const QList<Case> cases{
        {"stop", [](ChildController &child) { child.stop(); }, code},
        {"stop, failed", [](ChildController &child) { child.stop(); }, failure},
        {"lending pause", [](ChildController &child) { child.suspendEnforcement(); }, code},
        {"mode change", [](ChildController &child) { child.forgetForModeChange(); }, failure},
        {"self-enrolment",
         [](ChildController &child) {
             child.adoptSelfEnrollment(child.published().deviceId(), QStringLiteral("fam_1"), QStringLiteral("s"),
                                       QStringLiteral("Mai"));
         },
         code},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.service.reply("POST", requestPath, c.reply.held());
        // Uses pairing() and not showingCode(), because with the reply held there is neither a
        // code nor an error to wait for.
        ChildController &child = pairing(h);
        waitUntil([&] { return h.service.heldCount() == 1; });

        c.end(child);
        EXPECT_TRUE(h.service.releaseHeld());
        h.settle();

        EXPECT_TRUE(child.published().pairingCode().isEmpty());
        EXPECT_EQ(child.published().pairingError(), std::nullopt);
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), std::nullopt);
        // No countdown and no retry was started by the late reply, not even after the
        // self-enrolment.
        EXPECT_EQ(h.time.activeTimerCount(), 0);
        child.stop();
    }
}

// The child deletes the device secret, makes a family of their own and
// enters the code shown: refused. The stored family then takes its computer
// back, and hears of the refusal in every permission report until its
// history holds it, as a local report sent when a parent opens the gate.
TEST(ChildPairingRefusal, KeepsTheComputerUnverifiedUntilTheStoredFamilysHistoryHoldsIt)
{
    // Written with the leading slash because received() compares them with the path of the
    // recorded request as it stands.
    const QString permissionPath = QStringLiteral("/api/v1/devices/permission-check");
    const QString localReportPath = QStringLiteral("/api/v1/commands/local-report");
    ChildHarness h;
    h.service.reply("POST", permissionPath, 200);
    scriptService(h);
    h.storePairing(QStringLiteral("fam_1"));
    // Leaves the family id in place without its secret: the computer still belongs to "fam_1" but
    // cannot prove itself to the service.
    ASSERT_TRUE(QCoro::waitFor(h.secureStore.set(std::nullopt, SettingsKeys::deviceSecretAccount)));
    ChildController &child = h.make();
    child.loadStoredIdentity();
    // Entering the active loop without a secret leads to a pairing code being requested.
    child.enterActive();
    waitUntil([&] { return child.published().pairingCode() == QStringLiteral("123456"); });

    // The first check brings "fam_9", which is not the stored family. It is refused and a new code
    // requested, so the second code appearing is the sign that the refusal took place.
    h.service.reply("GET", statusPath, 200, confirmed);
    h.service.reply("POST", requestPath, 200, codeReply(QStringLiteral("654321"), QStringLiteral("pending_2")));
    h.time.advance(3);
    waitUntil([&] { return child.published().pairingCode() == QStringLiteral("654321"); });
    // Scripted only after the new code is shown, so that this answer goes to the check of the new
    // code. It names the stored family and is therefore accepted.
    h.service.reply("GET", statusPath, 200, {{"status", "CONFIRMED"}, {"familyId", "fam_1"}});
    h.time.advance(3);
    waitUntil([&] { return child.hasCredentials(); });
    h.settle();

    // What the stored family received, in order: each permission report's
    // verdict, and each local report's detail.
    const auto received = [&] {
        // Walks through all the requests in the order they arrived and keeps the two kinds that
        // matter, so that the comparisons below cover order as well as content.
        QStringList sequence;
        for (const RecordedRequest &request : h.service.requests()) {
            const QJsonObject body = request.json();
            if (request.path == permissionPath)
                sequence << (body["permissions"]["isEnforcementVerified"].toBool() ? QStringLiteral("verified")
                                                                                   : QStringLiteral("not verified"));
            else if (request.path == localReportPath)
                sequence << body["type"].toString() + u' ' + body["localResult"]["state"].toString() + u' '
                        + body["localResult"]["enforcementDetails"].toString();
        }
        return sequence;
    };
    // Taken back, the start of the loop and the confirmation both report:
    // neither says verified.
    EXPECT_EQ(received(), QStringList{QStringLiteral("not verified")});
    const QList<QJsonObject> queued = child.pendingReports();
    // The refusal waits in the queue with the family that was turned away, under an id made on
    // this computer.
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first()["payload"]["refusedFamilyId"].toString(), QStringLiteral("fam_9"));
    EXPECT_TRUE(queued.first()["commandId"].toString().startsWith(QStringLiteral("local_")));

    // A parent opens the gate on this computer: the refusal goes into the
    // family's history, and only then is the computer verified again.
    h.run(child.flushPendingReports(QStringLiteral("2468")));
    h.settle();
    // Type, state and details as received() joins them with blanks: "QUERY_STATUS", "FAILED" and
    // the text naming the refused family.
    const QString detail = QStringLiteral("QUERY_STATUS FAILED macOS: gia đình fam_9 đã xác nhận mã ghép đôi của máy "
                                          "này và bị từ chối");
    // The order is the point: "verified" may come only after the local report, otherwise the
    // family would see a verified computer before hearing of the refusal.
    EXPECT_EQ(received(), (QStringList{QStringLiteral("not verified"), detail, QStringLiteral("verified")}));
    EXPECT_EQ(h.service.requests(localReportPath).constFirst().json()["pin"].toString(), QStringLiteral("2468"));
    // The note of the refused family is gone once the report was delivered, and this is what lets
    // later reports say verified.
    EXPECT_EQ(h.settings.string(SettingsKeys::refusedPairingFamily), std::nullopt);
    EXPECT_TRUE(child.pendingReports().isEmpty());
}

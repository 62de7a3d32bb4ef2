/*
 * Checks how the child agent judges a parent PIN: the service's verdict comes first, and the
 * stored verifiers are used when the service gives none. The tests script a reply on the harness's
 * fake service, run the agent's coroutine to its end, then look at the outcome and, where it
 * matters, at the recorded requests, the stored verifiers and the log. Pairing and verifiers go
 * into the settings before the agent is loaded. Wrong offline PINs are counted across calls in one
 * harness, so the order of verify calls within a test matters. One test drives the attempt counter
 * on its own, without an agent.
 */
#include "childharness.h"

#include "Child/offlinepinattempts.h"

#include "base/settingskeys.h"
#include "server/boundpinverifiers.h"
#include "texts/mactext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace Gate = ParentGateDecision::Gate;
using Outcome = ParentGateDecision::Outcome;

const QString verifyPath = QStringLiteral("/api/v1/devices/parent-pin/verify");
const QString resetPath = QStringLiteral("/api/v1/devices/parent-pin/reset");

// Runs a reset and returns the error it failed with, if any.
QCoro::Task<std::optional<APIError>> resetError(ChildController &child, QString email, QString password, QString newPin)
{
    // Turning the exception into a value lets a test compare the error directly, with nullopt
    // meaning success. An exception of another type still propagates and fails the test.
    try {
        co_await child.resetParentPin(email, password, newPin);
    } catch (const APIError &error) {
        co_return error;
    }
    co_return std::nullopt;
}

class ChildPin : public ::testing::Test
{
protected:
    // A paired computer with a stored verifier that accepts 1234.
    ChildController &paired(const QString &family = QStringLiteral("fam_1"),
                            const QString &device = QStringLiteral("dev_mac_test"))
    {
        // Both writes come before the load, so the agent starts with its pairing and verifiers
        // already in the settings. Calling this again in the same test rewrites them and loads an
        // agent once more.
        h.storePairing();
        storeVerifiers(family, device);
        return h.makeLoaded();
    }
    void storeVerifiers(const QString &family, const QString &device)
    {
        // The family and device given here are what the verifiers are bound to. They may differ
        // from the stored pairing, which is how a test sets up verifiers that must not count.
        h.settings.setData(SettingsKeys::familyPinVerifiersBound,
                           BoundPinVerifiers::make(family, device, {verifierFor(QStringLiteral("1234"))}).encoded());
    }
    // The service cannot judge the PIN now.
    void serviceDown() { h.service.reply("POST", verifyPath, 503); }
    // Goes through h.controller rather than a kept reference, so a test that loads the agent again
    // can go on using it.
    Outcome verify(const QString &pin) { return h.run(h.controller->verifyParentPin(pin)); }

    ChildHarness h;
};

} // namespace

TEST_F(ChildPin, TheServicesAnswerWinsOverTheStoredVerifiers)
{
    ChildController &child = paired();
    struct Case
    {
        int status;
        QJsonObject reply;
        Outcome outcome;
    };
    // A known code decides whatever the status is: 503 with PIN_INCORRECT is a wrong PIN, although
    // the stored verifier accepts 1234. Only the bare 503 falls back to that verifier and so
    // verifies. A bare 404 does not fall back; it becomes an error named after its status.
    const QList<Case> cases{
        {200, {}, Gate::Verified{}},
        {401, {{"code", "PIN_INCORRECT"}}, Gate::WrongPin{}},
        {503, {{"code", "PIN_INCORRECT"}}, Gate::WrongPin{}},
        {423, {{"code", "PIN_LOCKED"}}, Gate::TooManyAttempts{}},
        {404, {{"code", "PIN_NOT_SET"}}, Gate::NeedsPinSetup{}},
        {401, {{"code", "DEVICE_UNAUTHENTICATED"}}, Gate::Error{"DEVICE_UNAUTHENTICATED"}},
        {404, {}, Gate::Error{"HTTP_404"}},
        {503, {}, Gate::Verified{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(QJsonDocument(c.reply).toJson().toStdString());
        // Stored again for each case, so that whatever an earlier reply did to the verifiers, the
        // last case still finds one that accepts 1234.
        storeVerifiers(QStringLiteral("fam_1"), QStringLiteral("dev_mac_test"));
        h.service.reply("POST", verifyPath, c.status, c.reply);
        EXPECT_EQ(verify(QStringLiteral("1234")), c.outcome);
    }
    // One request per case, the 503 ones included, shows that the service is asked before the
    // stored verifiers are used.
    EXPECT_EQ(h.requests(verifyPath).size(), cases.size());
    // The DEVICE_UNAUTHENTICATED reply to a PIN check does not mark the computer as rejected,
    // unlike the same reply to an inventory upload.
    EXPECT_FALSE(child.published().serverRejected());
    const QStringList lines = ChildHarness::logLines(QStringLiteral("PARENT_PIN"));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" verified")));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString &line) { return line.endsWith(QStringLiteral(" error(\"HTTP_404\")")); }));
}

TEST_F(ChildPin, TheTrimmedPinIsSentAndTheReplyReplacesTheStoredVerifiers)
{
    paired();
    // The stored verifier accepts 1234 and this one 5678, so the comparison below can tell the new
    // set from the old.
    const QJsonObject fresh{{"familyId", "fam_1"}, {"hasPin", true}, {"verifiers", QJsonArray{verifierFor("5678")}}};
    h.service.reply("POST", verifyPath, 200, fresh);

    EXPECT_EQ(verify(QStringLiteral("  5678\n")), Outcome(Gate::Verified{}));

    const QList<RecordedRequest> sent = h.requests(verifyPath);
    ASSERT_EQ(sent.size(), 1);
    // The two leading spaces and the newline are gone before the PIN is sent.
    EXPECT_EQ(sent[0].json(), (QJsonObject{{"pin", "5678"}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Device dev_mac_test:secret_1");
    EXPECT_EQ(PinVerifierStore(h.settings).stored(), BoundPinVerifiers::from(fresh));

    // A reply saying that the family has no PIN still verifies this call, but it removes the
    // stored verifiers, so an old PIN cannot open the gate offline later.
    h.service.reply("POST", verifyPath, 200, {{"familyId", "fam_1"}, {"hasPin", false}});
    EXPECT_EQ(verify(QStringLiteral("5678")), Outcome(Gate::Verified{}));
    EXPECT_EQ(PinVerifierStore(h.settings).stored(), std::nullopt);
}

TEST_F(ChildPin, AMalformedPinIsWrongWithoutAsking)
{
    paired();
    // Three digits are too few and seven too many. A space inside the PIN is not trimmed away, so
    // 12 34 stays malformed. No reply is scripted, since none of these may reach the service.
    for (const char *pin : {"12a4", "123", "1234567", "12 34", ""}) {
        SCOPED_TRACE(pin);
        EXPECT_EQ(verify(QString::fromLatin1(pin)), Outcome(Gate::WrongPin{}));
    }
    EXPECT_TRUE(h.requests(verifyPath).isEmpty());
}

TEST_F(ChildPin, WithoutCredentialsNothingIsAskedAndAResetIsRefused)
{
    storeVerifiers(QStringLiteral("fam_1"), QString());
    ChildController &child = h.makeLoaded();

    // No pairing is stored, so the verifier for 1234 is not used even though the PIN matches it.
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::OfflineNoVerifier{}));
    // Status 0 goes with an error the agent raises itself, before any request; the check below
    // confirms that nothing was sent.
    EXPECT_EQ(h.run(resetError(child, "mum@example.com", "pw", "5678")),
              (APIError{0, QStringLiteral("NOT_MANAGED"), MacText::t(QStringLiteral("gate.need_network"))}));
    EXPECT_TRUE(h.service.requests().isEmpty());
}

TEST_F(ChildPin, OfflineOnlyVerifiersOfThisFamilyAndDeviceCount)
{
    struct Case
    {
        const char *name;
        QString family;
        QString device;
        QString pin;
        Outcome outcome;
    };
    // WrongPin needs verifiers that apply to this computer and a PIN they refuse. Verifiers bound
    // elsewhere count as none, so 1234 gives OfflineNoVerifier there rather than WrongPin.
    const QList<Case> cases{
        {"this device", "fam_1", "dev_mac_test", "1234", Gate::Verified{}},
        {"any device of the family", "fam_1", "", "1234", Gate::Verified{}},
        {"wrong PIN", "fam_1", "dev_mac_test", "4321", Gate::WrongPin{}},
        {"another family", "fam_2", "dev_mac_test", "1234", Gate::OfflineNoVerifier{}},
        {"another device", "fam_1", "dev_mac_other", "1234", Gate::OfflineNoVerifier{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        paired(c.family, c.device);
        serviceDown();
        EXPECT_EQ(verify(c.pin), c.outcome);
    }
}

TEST_F(ChildPin, NoReplyAtAllFallsBackToTheStoredVerifiers)
{
    paired();
    // Here there is no HTTP status at all, unlike the 503 that other tests use for a service that
    // cannot judge.
    h.service.reply("POST", verifyPath, FakeReply::dropConnection());

    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::Verified{}));
}

TEST_F(ChildPin, FiveWrongOfflinePinsCloseTheOfflineCheckForFiveMinutesAcrossARestart)
{
    paired();
    serviceDown();
    for (int i = 0; i < OfflinePinAttempts::limit; ++i)
        ASSERT_EQ(verify(QStringLiteral("9999")), Outcome(Gate::WrongPin{}));

    // The right PIN is refused too: while the lock holds, the stored verifiers do not decide.
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::TooManyAttempts{}));
    EXPECT_TRUE(
        ChildHarness::logLines(QStringLiteral("PARENT_PIN")).constLast().endsWith(QStringLiteral(" tooManyAttempts")));

    // The agent is loaded again on the same settings, and the lock must come back from there.
    h.makeLoaded();
    // 299 seconds are still inside the lock; the one second added below makes 300 and opens the
    // check.
    h.time.advance(299);
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::TooManyAttempts{}));

    h.time.advance(1);
    // WrongPin instead of TooManyAttempts shows that the old five failures no longer count once
    // the lock has run out.
    EXPECT_EQ(verify(QStringLiteral("9999")), Outcome(Gate::WrongPin{}));
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::Verified{}));
}

TEST_F(ChildPin, TheServiceStillRulesOnlineWhileTheOfflineCheckIsClosed)
{
    paired();
    serviceDown();
    for (int i = 0; i < OfflinePinAttempts::limit; ++i)
        verify(QStringLiteral("9999"));

    // With the offline check closed, an answer from the service still gives WrongPin, not
    // TooManyAttempts.
    h.service.reply("POST", verifyPath, 401, {{"code", "PIN_INCORRECT"}});
    EXPECT_EQ(verify(QStringLiteral("9999")), Outcome(Gate::WrongPin{}));
    // The reply brings a verifier for 1234, so the offline check at the end has something to
    // match.
    h.service.reply("POST", verifyPath, 200,
                    {{"familyId", "fam_1"}, {"verifiers", QJsonArray{verifierFor(QStringLiteral("1234"))}}});
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::Verified{}));

    // The verified PIN ended the lock.
    serviceDown();
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::Verified{}));
}

TEST_F(ChildPin, OnlyWrongOfflinePinsInARowCount)
{
    paired();
    // These wrong PINs are judged by the service. If they counted, the offline check would already
    // be closed before the next loop.
    h.service.reply("POST", verifyPath, 401, {{"code", "PIN_INCORRECT"}});
    for (int i = 0; i < OfflinePinAttempts::limit; ++i)
        verify(QStringLiteral("9999"));

    serviceDown();
    // Four failures, a right PIN, then four more: eight in all but never five in a row, so the
    // last right PIN is still accepted.
    for (int i = 0; i < OfflinePinAttempts::limit - 1; ++i)
        verify(QStringLiteral("9999"));
    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::Verified{}));
    for (int i = 0; i < OfflinePinAttempts::limit - 1; ++i)
        verify(QStringLiteral("9999"));

    EXPECT_EQ(verify(QStringLiteral("1234")), Outcome(Gate::Verified{}));
}

TEST(OfflinePinAttempts, AClockSetBackDoesNotShortenOrStretchTheLock)
{
    Platform::FakeSettings settings;
    Platform::VirtualTime time;
    OfflinePinAttempts attempts(settings, time);
    for (int i = 0; i < OfflinePinAttempts::limit; ++i) {
        // Checked before each failure, so the lock is known to close at the limit and not earlier.
        EXPECT_FALSE(attempts.isLocked());
        attempts.recordFailure();
    }
    ASSERT_TRUE(attempts.isLocked());

    // A lock kept only as a wall-clock end time would now last a day longer. It must still hold
    // for lockSeconds of elapsed time and open on the last second.
    time.setWallClock(time.now() - 86400);
    EXPECT_TRUE(attempts.isLocked());
    time.advance(OfflinePinAttempts::lockSeconds - 1);
    EXPECT_TRUE(attempts.isLocked());
    time.advance(1);
    EXPECT_FALSE(attempts.isLocked());

    // A lock that ran out starts the count again.
    attempts.recordFailure();
    EXPECT_FALSE(attempts.isLocked());
}

TEST_F(ChildPin, AResetSendsTheTrimmedAddressAndKeepsTheNewVerifiers)
{
    ChildController &child = paired();
    const QJsonObject reply{{"familyId", "fam_1"}, {"hasPin", true}, {"verifiers", QJsonArray{verifierFor("5678")}}};
    h.service.reply("POST", resetPath, 200, reply);
    // Counted beforehand, so the check does not depend on what the log already held.
    const qsizetype logged = ChildHarness::logLines(QStringLiteral("PARENT_PIN_RESET")).size();

    EXPECT_EQ(h.run(resetError(child, " mum@example.com\n", " secret ", " 5678")), std::nullopt);

    const QList<RecordedRequest> sent = h.requests(resetPath);
    ASSERT_EQ(sent.size(), 1);
    // Only the address is trimmed. The password and the new PIN go out as typed, spaces included,
    // because a space can be part of a password.
    EXPECT_EQ(sent[0].json(),
              (QJsonObject{{"email", "mum@example.com"}, {"password", " secret "}, {"newPin", " 5678"}}));
    EXPECT_EQ(PinVerifierStore(h.settings).stored(), BoundPinVerifiers::from(reply));
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("PARENT_PIN_RESET")).size(), logged + 1);
}

TEST_F(ChildPin, AFailedResetFailsWithTheServicesErrorAndChangesNothing)
{
    ChildController &child = paired();
    // Kept for comparison: a refused reset must leave the old verifiers in place, so the old PIN
    // goes on working offline.
    const std::optional<BoundPinVerifiers> before = PinVerifierStore(h.settings).stored();
    h.service.reply("POST", resetPath, 401, {{"code", "INVALID_CREDENTIALS"}, {"error", "Wrong password"}});
    const qsizetype logged = ChildHarness::logLines(QStringLiteral("PARENT_PIN_RESET")).size();

    const std::optional<APIError> error = h.run(resetError(child, "mum@example.com", "bad", "5678"));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->status, 401);
    EXPECT_EQ(error->code, QStringLiteral("INVALID_CREDENTIALS"));
    EXPECT_EQ(error->message, QStringLiteral("Wrong password"));
    EXPECT_EQ(PinVerifierStore(h.settings).stored(), before);
    // The reset line is logged on success only.
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("PARENT_PIN_RESET")).size(), logged);
}

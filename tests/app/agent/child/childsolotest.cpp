/*
 * Takes a ChildController through its changes of mode: limits on this computer alone, a pause for
 * lending, a forgotten identity, enrolment with a given identity, and leaving the family. A test
 * prepares storage and service answers in a ChildHarness, calls the method concerned, and then
 * compares what the controller publishes with what reached the settings, the secure store, the log
 * and the service. Stop, timer and request counts are mostly read before the call, because the
 * setup may already have changed them. Time is virtual, so a timer fires only when a test advances
 * the clock.
 */
#include "childharness.h"

#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString heartbeatPath = QStringLiteral("api/v1/devices/heartbeat");
const QString unpairPath = QStringLiteral("api/v1/devices/self-unpair");
const QString statusPath = QStringLiteral("api/v1/devices/pair/status");

// What a call that may throw ended with.
QCoro::Task<std::optional<APIError>> failureOf(QCoro::Task<> task)
{
    try {
        // Awaiting the task rethrows what its coroutine threw, so the try block has to enclose the
        // co_await itself.
        co_await std::move(task);
    } catch (const APIError &error) {
        // An APIError becomes a value that a test can compare whole; an exception of another type
        // still passes through to the awaiting code.
        co_return error;
    }
    co_return std::nullopt;
}

// Differs from a default state only in the manual lock, so finding the lock set later proves that
// the saved file was read.
ChildState lockedState()
{
    ChildState state;
    state.manualLock = true;
    return state;
}

// A paired computer whose active loop runs with its observers.
ChildController &active(ChildHarness &h)
{
    // The pairing is stored before the controller is made, so that it starts with the identity
    // that the header checks further down expect.
    h.storePairing();
    ChildController &child = h.makeActive();
    // Some tests check that a change ends the observers and one that they stay, so they must be
    // running beforehand or those checks would prove nothing.
    child.installSystemObservers();
    return child;
}

// Gives each test one new harness. The tests that loop over cases use plain TEST and build a
// harness in each pass instead, since settings and secrets left by one case would change the next.
class ChildSolo : public ::testing::Test
{
protected:
    ChildHarness h;
};

} // namespace

// Starts from a saved lock and no pairing. startSolo() must end with an identity, the saved state
// and running limits, all without the service.
TEST_F(ChildSolo, SoloModeEnforcesOnThisComputerAlone)
{
    ChildStateStore(h.settings, h.paths).save(lockedState());
    ChildController &child = h.make();

    child.startSolo();

    const QString id = child.published().deviceId();
    // Accepts the prefix and then 36 lowercase hexadecimal digits or hyphens, the length of a UUID
    // written out: 32 digits and 4 hyphens. Where the hyphens stand is not checked.
    static const QRegularExpression deviceIdForm(QStringLiteral("^dev_mac_[0-9a-f-]{36}$"));
    EXPECT_TRUE(deviceIdForm.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(h.settings.string(SettingsKeys::deviceId), id);
    EXPECT_TRUE(child.published().state().manualLock);
    EXPECT_TRUE(child.isSolo());
    EXPECT_TRUE(child.published().enforcing());
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
    EXPECT_TRUE(h.systemEvents.isStarted());
    EXPECT_EQ(h.notifier.permissionRequests(), 1);
    // The virtual clock has not moved since the start, so the two times can be compared for exact
    // equality.
    EXPECT_EQ(child.usage().activeSince, h.time.now());
    EXPECT_EQ(h.background.held(), 1);
    EXPECT_EQ(h.background.lastReason(), QStringLiteral("Carmadel giữ giới hạn tại máy khi chạy nền"));
    EXPECT_TRUE(ChildHarness::logLines(QStringLiteral("SOLO_ACTIVE"))
                    .constLast()
                    .contains(QStringLiteral("chế độ dùng chung một máy, giới hạn chạy tại máy (không qua máy chủ), "
                                             "phiên bản ")));
    EXPECT_TRUE(h.miruk.lastActive);
    EXPECT_TRUE(h.systemEvents.isWatchingEagerly());

    // Starting again must be harmless: the identity stays the same and the background hold is not
    // taken a second time, which would show as 2.
    child.startSolo();
    EXPECT_EQ(child.published().deviceId(), id);
    EXPECT_EQ(h.background.held(), 1);

    // No link, no timer of the loop, no call.
    h.time.advance(120);
    // Gives work set off by the advanced clock a chance to reach the service before the request
    // list is checked for being empty.
    h.settle();
    EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
    EXPECT_TRUE(h.service.requests().isEmpty());
}

// Pauses from both starting modes. Limits, observers, timers and the background hold end either
// way. A paired computer also keeps its credentials and its active phase and reports the pause,
// while a solo one goes back to the pairing phase and sends nothing.
TEST(ChildModes, TheLendingPauseStopsLimitsButKeepsTheFamily)
{
    for (const bool paired : {true, false}) {
        SCOPED_TRACE(paired);
        ChildHarness h;
        ChildController &child = paired ? active(h) : h.make();
        if (!paired)
            child.startSolo();
        // Heartbeats sent during setup are not evidence of the pause; only those after this count
        // are.
        const qsizetype heartbeats = h.requests(heartbeatPath).size();
        const int stops = h.miruk.stops;

        child.suspendEnforcement();

        EXPECT_FALSE(child.published().enforcing());
        EXPECT_FALSE(child.isSolo());
        // A paired computer is active and yet not enforcing here, so the phase alone does not tell
        // whether limits apply.
        EXPECT_EQ(child.published().phase(), paired ? ChildController::Phase::active : ChildController::Phase::pairing);
        EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
        EXPECT_EQ(h.miruk.stops, stops + 1);
        EXPECT_FALSE(h.systemEvents.isStarted());
        EXPECT_FALSE(h.systemEvents.isWatchingEagerly());
        EXPECT_EQ(h.background.held(), 0);
        EXPECT_EQ(child.usage().activeSince, std::nullopt);
        EXPECT_EQ(h.time.activeTimerCount(), 0);
        EXPECT_EQ(child.hasCredentials(), paired);
        EXPECT_EQ(h.settings.boolean(SettingsKeys::isPaired), paired);
        EXPECT_TRUE(
            ChildHarness::logLines(QStringLiteral("LENDING_PAUSED"))
                .constLast()
                .endsWith(QStringLiteral("ba mẹ quay về cài đặt: tạm dừng giới hạn tại máy, vẫn ở trong gia đình")));
        if (paired) {
            // The pause returns before its heartbeat has arrived, and a heartbeat with another
            // lock state may come first, so the wait looks for the body that says PAUSED.
            const QJsonObject sent = h.waitForBody(heartbeatPath, heartbeats, [](const QJsonObject &body) {
                return body.value("lockState") == QStringLiteral("PAUSED");
            });
            EXPECT_FALSE(sent.value("isShieldActive").toBool());
        } else {
            h.settle();
            EXPECT_EQ(h.requests(heartbeatPath).size(), heartbeats);
        }

        // The app model starts the child side again when the lending resumes.
        if (paired) {
            // The same controller resumes without pairing again, because the pause left its
            // credentials in place.
            child.installSystemObservers();
            child.enterActive();
            EXPECT_TRUE(child.published().enforcing());
            EXPECT_TRUE(h.systemEvents.isStarted());
            EXPECT_EQ(h.background.held(), 1);
            // Ends the resumed loop before the harness is destroyed at the end of this pass.
            child.stop();
        }
    }
}

// Whichever mode it comes from, the controller loses family, pairing flag and secret but keeps its
// device id, so the computer is still known by the same id if it is paired later.
TEST(ChildModes, AModeChangeForgetsTheIdentityAndStopsLimits)
{
    for (const bool wasSolo : {false, true}) {
        SCOPED_TRACE(wasSolo);
        ChildHarness h;
        ChildController &child = wasSolo ? h.make() : active(h);
        if (wasSolo)
            child.startSolo();
        const QString id = child.published().deviceId();
        const int stops = h.miruk.stops;

        child.forgetForModeChange();
        h.settle();

        EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
        EXPECT_FALSE(child.isSolo());
        EXPECT_FALSE(child.published().enforcing());
        EXPECT_TRUE(child.published().pairingCode().isEmpty());
        EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
        EXPECT_FALSE(h.systemEvents.isStarted());
        EXPECT_EQ(h.background.held(), 0);
        EXPECT_EQ(h.miruk.stops, stops + 1);
        EXPECT_EQ(h.time.activeTimerCount(), 0);
        EXPECT_FALSE(child.hasCredentials());
        EXPECT_FALSE(h.settings.contains(SettingsKeys::isPaired));
        EXPECT_FALSE(h.settings.contains(SettingsKeys::familyId));
        // Checked besides hasCredentials(), because a secret left in the secure store could be
        // loaded again at a later start.
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), std::nullopt);
        EXPECT_EQ(child.published().deviceId(), id);
        EXPECT_EQ(h.settings.string(SettingsKeys::deviceId), id);
    }
}

// Adoption is tried over an existing pairing with a solo run on top, so it has to replace an old
// identity, end solo mode and clear what an unfinished pairing left behind.
TEST(ChildModes, SelfEnrolmentAdoptsTheGivenIdentity)
{
    struct Case
    {
        const char *name;
        QString deviceId;
        QString familyId;
        // True only when both ids equal the stored pairing, dev_mac_test in fam_1. The other two
        // cases change one id each, and either change is enough to drop the verifiers.
        bool keepsVerifiers;
    };
    for (const Case &c : {Case{"same family and device", QStringLiteral("dev_mac_test"), QStringLiteral("fam_1"), true},
                          Case{"another family", QStringLiteral("dev_mac_test"), QStringLiteral("fam_2"), false},
                          Case{"another device", QStringLiteral("dev_mac_new"), QStringLiteral("fam_1"), false}}) {
        SCOPED_TRACE(c.name);
        ChildHarness h;
        h.storePairing();
        h.settings.setData(SettingsKeys::familyPinVerifiersBound, "{}");
        // A pending secret can lie in the settings under the legacy key or in the secure store;
        // one is planted in each place and both must be gone afterwards.
        h.settings.setString(SettingsKeys::legacyPendingSecret, QStringLiteral("old"));
        h.secureStore.setStored(SettingsKeys::pendingSecretAccount, QStringLiteral("pending_old"));
        ChildController &child = h.make();
        child.loadStoredIdentity();
        child.startSolo();

        child.adoptSelfEnrollment(c.deviceId, c.familyId, QStringLiteral("secret_9"), QStringLiteral("Bin"));
        h.settle();

        EXPECT_EQ(child.published().deviceId(), c.deviceId);
        EXPECT_EQ(child.published().childName(), QStringLiteral("Bin"));
        EXPECT_TRUE(child.selfEnrolled());
        EXPECT_TRUE(child.hasCredentials());
        EXPECT_FALSE(child.isSolo());
        EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
        EXPECT_EQ(h.settings.contains(SettingsKeys::familyPinVerifiersBound), c.keepsVerifiers);
        EXPECT_EQ(h.settings.string(SettingsKeys::deviceId), c.deviceId);
        EXPECT_EQ(h.settings.string(SettingsKeys::familyId), c.familyId);
        EXPECT_EQ(h.settings.string(SettingsKeys::childName), QStringLiteral("Bin"));
        EXPECT_TRUE(h.settings.boolean(SettingsKeys::isPaired));
        EXPECT_TRUE(h.settings.boolean(SettingsKeys::selfEnrolled));
        EXPECT_EQ(h.settings.string(SettingsKeys::pairedServerHost), h.service.baseUrl().host());
        EXPECT_FALSE(h.settings.contains(SettingsKeys::legacyPendingSecret));
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("secret_9"));
        EXPECT_EQ(h.secureStore.stored(SettingsKeys::pendingSecretAccount), std::nullopt);
        EXPECT_TRUE(ChildHarness::logLines(QStringLiteral("SELF_ENROLLED"))
                        .constLast()
                        .endsWith(QStringLiteral("máy này vào danh sách gia đình (cho mượn)")));

        // The next start of the child side finds the identity.
        child.loadStoredIdentity();
        EXPECT_TRUE(child.hasCredentials());
        EXPECT_TRUE(child.selfEnrolled());
    }
}

// A code is on display when the enrolment arrives. The pairing by code must end there, without a
// single status request.
TEST_F(ChildSolo, SelfEnrolmentEndsAPairingByCode)
{
    h.service.reply("POST", QStringLiteral("api/v1/devices/pair/request"), 200,
                    {{"pairingCode", "123456"}, {"sharedSecret", "pending_1"}});
    h.service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
    ChildController &child = h.make();
    child.loadStoredIdentity();
    child.beginPairing();
    // The code arrives asynchronously. Without this wait the enrolment could come before there is
    // a pairing to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child.published().pairingCode().isEmpty(); }, ChildHarness::waitMs));

    child.adoptSelfEnrollment(child.published().deviceId(), QStringLiteral("fam_1"), QStringLiteral("secret_1"),
                              QStringLiteral("Mai"));
    // Thirty virtual seconds would let a status timer that was left running fire, and its request
    // would then show up below.
    h.time.advance(30);
    h.settle();

    EXPECT_TRUE(child.published().pairingCode().isEmpty());
    EXPECT_TRUE(h.requests(statusPath).isEmpty());
    EXPECT_EQ(h.time.activeTimerCount(), 0);
    // The secret handed to the enrolment wins over pending_1, which the pairing request had
    // supplied.
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("secret_1"));
}

// The device still signs the request with its own credentials, so they can be forgotten only after
// the service has answered.
TEST_F(ChildSolo, SelfUnpairingLeavesTheFamilyOnceTheServiceAgrees)
{
    h.service.reply("POST", unpairPath, 200);
    ChildController &child = active(h);
    const int stops = h.miruk.stops;

    // The spaces around the PIN show that it is sent exactly as given, and nullopt means that no
    // APIError was thrown.
    EXPECT_EQ(h.run(failureOf(child.selfUnpair(QStringLiteral(" 1234 "), QStringLiteral("tok_parent")))), std::nullopt);

    const QList<RecordedRequest> sent = h.requests(unpairPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json(), QJsonObject({{"pin", " 1234 "}}));
    // Two parties are named in one request: the parent by the token in this header, the computer
    // by its id and secret in Authorization.
    EXPECT_EQ(sent[0].header("X-Parent-Authorization"), "Bearer tok_parent");
    EXPECT_EQ(sent[0].header("Authorization"), "Device dev_mac_test:secret_1");
    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_FALSE(child.published().enforcing());
    EXPECT_FALSE(child.hasCredentials());
    EXPECT_FALSE(h.settings.contains(SettingsKeys::isPaired));
    EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
    EXPECT_EQ(h.miruk.stops, stops + 1);
    EXPECT_EQ(h.time.activeTimerCount(), 0);
    EXPECT_EQ(child.usage().activeSince, std::nullopt);
    // The observers stay; the app model decides what comes next.
    EXPECT_TRUE(h.systemEvents.isStarted());
    EXPECT_TRUE(ChildHarness::logLines(QStringLiteral("SELF_UNPAIR"))
                    .constLast()
                    .endsWith(QStringLiteral("ba mẹ cho máy rời gia đình (đã kiểm PIN trên máy chủ)")));
}

// Covers refusals decided on the computer, before a request is made, and one that comes from the
// service. After either kind the phase, limits, credentials and timers must be as before.
TEST(ChildModes, ARefusedSelfUnpairChangesNothing)
{
    struct Case
    {
        const char *name;
        bool managed;
        // A missing token and an empty one count alike as not signed in.
        std::optional<QString> token;
        APIError expected;
        // Whether the request goes out at all; of these cases only the wrong PIN needs the service
        // to find out.
        bool calls;
    };
    const QList<Case> cases{
        {"not managed", false, QStringLiteral("tok"),
         APIError{0, QStringLiteral("NOT_MANAGED"), MacText::t(QStringLiteral("gate.need_network"))}, false},
        {"no parent token", true, std::nullopt,
         APIError{401, std::nullopt, MacText::t(QStringLiteral("menu.not_signed_in"))}, false},
        {"empty parent token", true, QString(),
         APIError{401, std::nullopt, MacText::t(QStringLiteral("menu.not_signed_in"))}, false},
        {"wrong PIN", true, QStringLiteral("tok"),
         APIError{403, QStringLiteral("PIN_INVALID"), QStringLiteral("Wrong PIN")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildHarness h;
        // Set for every case, so a request that should have been held back would return
        // PIN_INVALID and miss the expected error.
        h.service.reply("POST", unpairPath, 403, {{"code", "PIN_INVALID"}, {"error", "Wrong PIN"}});
        ChildController &child = c.managed ? active(h) : h.make();
        if (!c.managed)
            child.startSolo();
        const int timers = h.time.activeTimerCount();
        const auto phase = child.published().phase();

        EXPECT_EQ(h.run(failureOf(child.selfUnpair(QStringLiteral("1234"), c.token))), c.expected);

        EXPECT_EQ(h.requests(unpairPath).size(), c.calls ? 1 : 0);
        EXPECT_EQ(child.published().phase(), phase);
        EXPECT_TRUE(child.published().enforcing());
        EXPECT_EQ(child.hasCredentials(), c.managed);
        EXPECT_EQ(h.settings.boolean(SettingsKeys::isPaired), c.managed);
        EXPECT_EQ(h.time.activeTimerCount(), timers);
    }
}

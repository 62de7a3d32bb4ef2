/*
 * Checks how a ChildController gains, keeps and loses its paired identity, from the first device
 * id to unpairing and stopping. The stored pairing decides the phase; the keychain only supplies
 * the secret for the link to the family service, and may be locked, unread or without it. Tests
 * arrange settings and keychain first, then load the controller, and use the virtual clock to
 * reach the next keychain read. Each make() of the harness stands for a new launch over the same
 * stores.
 */
#include "childharness.h"

#include "Child/keychainwaiter.h"
#include "base/settingskeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ChildLifecycle : public ::testing::Test
{
protected:
    ChildHarness h;
};

} // namespace

TEST_F(ChildLifecycle, ADeviceIdIsMadeOnceAndOutlivesThePairing)
{
    // Nothing is paired here: loading the identity alone makes and stores the id.
    ChildController &child = h.make();
    child.loadStoredIdentity();
    const QString id = child.published().deviceId();
    // The prefix is followed by a lower-case UUID in groups of 8, 4, 4, 4 and 12 digits; the
    // middle three come from the repeated group.
    static const QRegularExpression deviceIdForm(QStringLiteral("^dev_mac_[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(deviceIdForm.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(h.settings.string(SettingsKeys::deviceId), id);

    child.clearPairing();
    // Loads again after the clearing, so the id has to come from the settings and not be made
    // anew.
    child.loadStoredIdentity();
    EXPECT_EQ(child.published().deviceId(), id);
}

// A stored pairing is a managed computer whatever its keychain holds; what
// the keychain lacks only changes what the child's screen says.
TEST_F(ChildLifecycle, PhaseFollowsTheStoredPairingWhateverTheKeychainHolds)
{
    using Note = ChildIdentity::KeychainNote;
    h.storePairing();
    ChildController &child = h.makeLoaded();
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
    EXPECT_TRUE(child.hasCredentials());
    EXPECT_FALSE(child.published().enforcing());
    EXPECT_EQ(child.published().keychainNote(), Note::none);

    h.secureStore.setStored(SettingsKeys::deviceSecretAccount, QString());
    // This replaces the controller, so `child` above no longer refers to a living object; the
    // checks from here on go through h.controller.
    h.makeLoaded();
    EXPECT_EQ(h.controller->published().phase(), ChildController::Phase::active);
    EXPECT_FALSE(h.controller->hasCredentials());
    EXPECT_EQ(h.controller->published().keychainNote(), Note::pairAgain);

    h.secureStore.setUnavailable(true);
    h.makeLoaded();
    EXPECT_EQ(h.controller->published().phase(), ChildController::Phase::active);
    EXPECT_EQ(h.controller->published().keychainNote(), Note::locked);

    // The keychain is still unavailable, but without a pairing there is no secret to miss, and the
    // note is gone.
    h.settings.remove(SettingsKeys::isPaired);
    h.makeLoaded();
    EXPECT_EQ(h.controller->published().phase(), ChildController::Phase::pairing);
    EXPECT_EQ(h.controller->published().keychainNote(), Note::none);
}

// The identity is loaded before the keychain is read: that is no "unavailable".
TEST_F(ChildLifecycle, AnUnreadKeychainIsNotWaitedFor)
{
    h.storePairing();
    Platform::FakeSecureStore unread;
    // Built by hand because make() would read the keychain first, which is just what must not have
    // happened here.
    h.controller = std::make_unique<ChildController>(h.collaborators(h.shell, h.miruk, h.service.baseUrl(), unread));
    h.controller->loadIdentityForParent();
    EXPECT_EQ(h.controller->published().phase(), ChildController::Phase::active);
    EXPECT_EQ(h.controller->published().keychainNote(), ChildIdentity::KeychainNote::none);
    // A keychain not read yet starts no waiter: no timer runs and the store was not asked.
    EXPECT_EQ(h.time.activeTimerCount(), 0);
    EXPECT_EQ(unread.loadCount(), 0);
    // Dropped while `unread` still exists; the harness would do it only after this test's locals
    // are gone.
    h.controller.reset();
}

// The child side starts before the keychain was read at start-up: it
// enforces from the stored state, and the end of that read opens its link,
// once.
TEST_F(ChildLifecycle, TheStartUpReadOfTheKeychainReachesAStartedSideOnce)
{
    h.storePairing();
    Platform::FakeSecureStore unread;
    // The secret is there from the start, but the store has not been loaded, so the controller
    // cannot use it yet.
    unread.setStored(SettingsKeys::deviceSecretAccount, QStringLiteral("secret_1"));
    h.controller = std::make_unique<ChildController>(h.collaborators(h.shell, h.miruk, h.service.baseUrl(), unread));
    ChildController &child = *h.controller;
    child.loadIdentityForParent();
    child.loadStoredIdentity();
    child.enterActive();
    EXPECT_TRUE(child.published().enforcing());
    h.settle();
    // Limits are enforced without the secret, while nothing is sent to the service before the
    // keychain was read.
    EXPECT_TRUE(h.service.requests().isEmpty());

    QCoro::waitFor(unread.load({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount},
                               Platform::SecureStore::Prompt::never));
    // The load above only fills the store; this call is what tells the controller that it may open
    // the link.
    child.keychainRead();
    h.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 1);
    h.settle();
    // Taken after the agent came to rest, so a further sync could only come from the second
    // keychainRead().
    const qsizetype syncs = h.requests(QStringLiteral("api/v1/devices/sync")).size();
    child.keychainRead();
    h.settle();
    EXPECT_EQ(h.requests(QStringLiteral("api/v1/devices/sync")).size(), syncs);
    // The header joins the device id and the secret with a colon, which shows that the late read
    // supplied the secret.
    EXPECT_EQ(h.requests(QStringLiteral("api/v1/devices/heartbeat")).constFirst().header("Authorization"),
              QByteArray("Device dev_mac_test:secret_1"));
    // Stopped, settled and destroyed in this order while `unread` is alive, as the harness's own
    // clean-up would come too late for it.
    child.stop();
    h.settle();
    h.controller.reset();
}

TEST_F(ChildLifecycle, ALockedKeychainAtStartKeepsThePairingUntilItAnswers)
{
    h.storePairing();
    // The secret from storePairing() stays in the store; it just cannot be read for now.
    h.secureStore.setUnavailable(true);
    ChildController &child = h.makeLoaded();
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);

    // The child side starts as the shell starts it.
    child.loadStoredIdentity();
    ASSERT_FALSE(child.hasCredentials());
    // Asking to pair must not turn a managed computer into an unpaired one while the keychain is
    // locked.
    child.beginPairing();
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);

    // Counted from here, because making the controller has already loaded the store.
    const int loads = h.secureStore.loadCount();
    h.time.advance(5);
    EXPECT_EQ(h.secureStore.loadCount(), loads + 1);
    // Pauses are numbered from 0: the first re-read is done, so the timer now running is the one
    // with index 1.
    EXPECT_EQ(h.time.nextDue(), KeychainWaiter::pauseBefore(1));
    h.time.advance(10);
    EXPECT_EQ(h.secureStore.loadCount(), loads + 2);
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
    EXPECT_TRUE(h.settings.boolean(SettingsKeys::isPaired));
    // Neither the failed reads nor the attempt to pair removed the secret or the paired flag.
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("secret_1"));

    // The keyring is unlocked: the next read finds the secret and the agent
    // starts as a paired computer.
    h.secureStore.setUnavailable(false);
    // Two re-reads have failed, so the third comes after the pause with index 2.
    h.time.advance(KeychainWaiter::pauseBefore(2));
    EXPECT_TRUE(child.hasCredentials());
    EXPECT_TRUE(child.published().enforcing());
    const QList<RecordedRequest> heartbeats = h.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 1);
    EXPECT_EQ(heartbeats.first().header("Authorization"), QByteArray("Device dev_mac_test:secret_1"));
    // The secret was found in the end, so no new pairing was ever requested and no code is shown.
    EXPECT_TRUE(h.requests(QStringLiteral("api/v1/devices/pair/request")).isEmpty());
    EXPECT_TRUE(child.published().pairingCode().isEmpty());
}

// Only the family service's removal unpairs a computer: a keychain that
// answers without the secret leaves it managed, enforcing its stored limits,
// and shows a code for a parent to pair it again.
TEST_F(ChildLifecycle, AKeychainThatAnswersWithoutTheSecretKeepsThePairingAndAsksForANewOne)
{
    h.storePairing();
    // Scripted before the controller is made, so the code is ready whenever the agent asks for
    // one.
    h.service.reply("POST", QStringLiteral("api/v1/devices/pair/request"), 200,
                    {{"pairingCode", "654321"}, {"sharedSecret", "pending_2"}, {"ttlSeconds", 900}});
    h.secureStore.setUnavailable(true);
    ChildController &child = h.makeLoaded();
    child.loadStoredIdentity();
    child.beginPairing();
    EXPECT_EQ(child.published().keychainNote(), ChildIdentity::KeychainNote::locked);
    h.secureStore.setUnavailable(false);
    // The secret is taken away only once the store answers again, and before the waiter's next
    // read, which then finds a keychain that is open but lacks it.
    ASSERT_TRUE(QCoro::waitFor(h.secureStore.set(std::nullopt, SettingsKeys::deviceSecretAccount)));
    h.time.advance(KeychainWaiter::pauseBefore(0));
    h.waitForRequests(QStringLiteral("api/v1/devices/pair/request"), 1);
    // The service receiving the request comes before the controller handling its reply, so the
    // code needs a wait of its own.
    ASSERT_TRUE(
        QTest::qWaitFor([&child] { return child.published().pairingCode() == QStringLiteral("654321"); }, 5000));
    EXPECT_EQ(child.published().phase(), ChildController::Phase::active);
    EXPECT_TRUE(child.published().enforcing());
    EXPECT_EQ(child.published().keychainNote(), ChildIdentity::KeychainNote::pairAgain);
    EXPECT_TRUE(h.settings.boolean(SettingsKeys::isPaired));
    // The old family remains stored while the new code is on show: asking for a pairing does not
    // give up the present one.
    EXPECT_EQ(h.settings.string(SettingsKeys::familyId), QStringLiteral("fam_1"));
    h.settle();
}

TEST_F(ChildLifecycle, APairingWithAnotherServerIsForgottenButTheDeviceIdStays)
{
    h.storePairing();
    // Overwrites the host storePairing() took from the fake service, so the stored pairing no
    // longer matches the server the controller is made for.
    h.settings.setString(SettingsKeys::pairedServerHost, QStringLiteral("other.example"));
    h.settings.setData(SettingsKeys::familyPinVerifiersBound, "{}");
    ChildState locked;
    // A state that differs from the default, so that its removal can be seen below.
    locked.manualLock = true;
    ChildStateStore(h.settings, h.paths).save(locked);

    ChildController &child = h.makeLoaded();

    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    EXPECT_EQ(child.published().deviceId(), QStringLiteral("dev_mac_test"));
    EXPECT_EQ(child.published().state(), ChildState());
    // The state file itself is gone, not just the state in memory.
    EXPECT_FALSE(QFile::exists(ChildStateStore(h.settings, h.paths).url()));
    for (const QLatin1StringView key : {SettingsKeys::familyId, SettingsKeys::isPaired, SettingsKeys::pairedServerHost,
                                        SettingsKeys::familyPinVerifiersBound})
        EXPECT_FALSE(h.settings.contains(key)) << key.data();
    // The secret belonged to the other server and leaves the keychain along with the settings.
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), std::nullopt);
}

TEST_F(ChildLifecycle, TheSameServerKeepsThePairing)
{
    h.storePairing();
    EXPECT_EQ(h.makeLoaded().published().phase(), ChildController::Phase::active);
    // A pairing stored without a host is kept too; only a host that differs makes loading forget
    // it.
    h.settings.remove(SettingsKeys::pairedServerHost);
    EXPECT_EQ(h.makeLoaded().published().phase(), ChildController::Phase::active);
}

TEST_F(ChildLifecycle, ALegacySecretMovesIntoTheKeychain)
{
    h.storePairing();
    // An empty store replaces the one storePairing() filled, leaving the legacy setting as the
    // only place with a secret.
    h.secureStore = {};
    h.settings.setString(SettingsKeys::legacySharedSecret, QStringLiteral("old_secret"));

    ChildController &child = h.makeLoaded();

    EXPECT_TRUE(child.hasCredentials());
    EXPECT_EQ(h.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("old_secret"));
    // The setting goes once the keychain holds the secret, so it is not left in both places.
    EXPECT_FALSE(h.settings.contains(SettingsKeys::legacySharedSecret));
}

TEST_F(ChildLifecycle, ALegacySecretTheKeychainRefusesStaysInTheSettings)
{
    h.storePairing();
    h.secureStore = {};
    // Set after the store was replaced, since the assignment above would reset it.
    h.secureStore.setFailsWrites(true);
    h.settings.setString(SettingsKeys::legacySharedSecret, QStringLiteral("old_secret"));

    ChildController &child = h.makeLoaded();

    // The secret is used from the settings when the move fails; deleting it there would cut the
    // computer off from its family.
    EXPECT_TRUE(child.hasCredentials());
    EXPECT_EQ(h.settings.string(SettingsKeys::legacySharedSecret), QStringLiteral("old_secret"));
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("KEYCHAIN_KEPT")).size(), 1);
}

// The keychain refuses the move (its prompt cancelled, or locked): it is
// asked once a launch, however often the secrets are read again meanwhile;
// the next launch asks again.
TEST_F(ChildLifecycle, ALegacySecretIsWrittenToTheKeychainOnceALaunch)
{
    h.storePairing();
    h.secureStore = {};
    h.secureStore.setUnavailable(true);
    h.settings.setString(SettingsKeys::legacySharedSecret, QStringLiteral("old_secret"));

    ChildController &child = h.makeLoaded();
    // Both the store's news that it opened and ten minutes of virtual time are occasions to read
    // the secrets again, and each comes twice.
    h.secureStore.tellOpened();
    h.time.advance(600);
    h.secureStore.tellOpened();
    h.time.advance(600);

    EXPECT_TRUE(child.hasCredentials());
    // Reading again may happen often, but a write that can prompt the user is tried once by this
    // controller.
    EXPECT_EQ(h.secureStore.promptingWrites(), 1);
    EXPECT_EQ(h.settings.string(SettingsKeys::legacySharedSecret), QStringLiteral("old_secret"));
    h.secureStore.setUnavailable(false);
    // A new controller counts as the next launch. The store's count runs on, so its one write
    // makes 1 + 1 = 2, and this time the setting can go.
    h.makeLoaded();
    EXPECT_EQ(h.secureStore.promptingWrites(), 2);
    EXPECT_FALSE(h.settings.contains(SettingsKeys::legacySharedSecret));
}

TEST_F(ChildLifecycle, ClearingThePairingForgetsWhatBelongedToTheFamily)
{
    h.storePairing();
    ChildController &child = h.makeLoaded();
    // A report still waiting for the old family must not be sent on behalf of the next one.
    child.setPendingReports({QJsonObject{{"commandId", "local_1"}}});

    child.clearPairing();

    EXPECT_FALSE(child.hasCredentials());
    EXPECT_TRUE(child.pendingReports().isEmpty());
    EXPECT_TRUE(child.published().childName().isEmpty());
    // The id names the computer, not the pairing, so it survives.
    EXPECT_EQ(h.settings.string(SettingsKeys::deviceId), QStringLiteral("dev_mac_test"));
}

TEST_F(ChildLifecycle, UnpairingAComputerPairedByCodeThatEnforcedLeadsBackToPairing)
{
    h.storePairing();
    // Enforcing, and without the self-enrolled flag: the case in which only pairedStateChanged is
    // expected.
    ChildController &child = h.makeActive();
    QStringList calls;
    QObject::connect(&child, &ChildController::pairedStateChanged, [&] { calls << QStringLiteral("paired"); });
    QObject::connect(&child, &ChildController::managedIdentityRemoved, [&] { calls << QStringLiteral("removed"); });

    child.unpairLocally();

    EXPECT_EQ(calls, QStringList{QStringLiteral("paired")});
    EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
    // Unpairing leaves this side running, so that it can go on to pair again, although the secret
    // and the link are gone.
    EXPECT_TRUE(child.published().enforcing());
    EXPECT_FALSE(child.hasCredentials());
    EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
}

TEST_F(ChildLifecycle, UnpairingASelfEnrolledOrPausedComputerTellsTheModel)
{
    for (const bool selfEnrolled : {true, false}) {
        SCOPED_TRACE(selfEnrolled);
        // Stored anew in each round, because unpairing in the first has cleared it.
        h.storePairing();
        h.settings.setBoolean(SettingsKeys::selfEnrolled, selfEnrolled);
        // The self-enrolled computer enforces, while the other is only loaded and so not
        // enforcing; either condition alone leads to the removal.
        ChildController &child = selfEnrolled ? h.makeActive() : h.makeLoaded();
        QStringList calls;
        QObject::connect(&child, &ChildController::pairedStateChanged, [&] { calls << QStringLiteral("paired"); });
        QObject::connect(&child, &ChildController::managedIdentityRemoved, [&] { calls << QStringLiteral("removed"); });
        const int stops = h.miruk.stops;

        child.unpairLocally();

        // The order matters to listeners: the identity is reported as removed before the changed
        // pairing is announced.
        EXPECT_EQ(calls, (QStringList{QStringLiteral("removed"), QStringLiteral("paired")}));
        EXPECT_EQ(child.published().phase(), ChildController::Phase::pairing);
        EXPECT_FALSE(child.published().enforcing());
        EXPECT_FALSE(child.selfEnrolled());
        EXPECT_EQ(h.miruk.stops, stops + 1);
        // Ends this controller's activity before the next round's make() replaces it.
        child.stop();
    }
}

TEST_F(ChildLifecycle, StopEndsTheBackgroundActivityOnceAndTheLink)
{
    h.storePairing();
    ChildController &child = h.makeActive();
    // One activity is held by the running side, which gives the release below something to end.
    EXPECT_EQ(h.background.held(), 1);

    child.stop();
    // The second call must change nothing: releasing twice would leave the count off zero.
    child.stop();

    EXPECT_EQ(h.background.held(), 0);
    EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
    // A timer left behind would still call into a side that has stopped.
    EXPECT_EQ(h.time.activeTimerCount(), 0);
}

TEST_F(ChildLifecycle, TheDisplayClockMovesOnlyWhileTheWindowIsVisible)
{
    ChildController &child = h.make();
    child.setUIVisible(true);
    // Read after the window is shown, so any update made by showing it is already included.
    const Date shown = child.published().now();
    h.time.advance(3);
    EXPECT_EQ(child.published().now(), shown + 3);

    child.setUIVisible(false);
    // Read after hiding for the same reason; the three seconds that follow must not reach the
    // published time.
    const Date hidden = child.published().now();
    h.time.advance(3);
    EXPECT_EQ(child.published().now(), hidden);
}

TEST_F(ChildLifecycle, NotesOfTheOldLanguageAreDropped)
{
    ChildController &child = h.make();
    // A denied request for extra time leaves a note in the language of the moment.
    child.handleRealtime(object(R"({"type":"EXTRA_TIME_ANSWERED","status":"DENIED"})"));
    // Makes sure there is a note to drop, as the checks below would otherwise pass without any
    // work done.
    ASSERT_TRUE(child.published().extraTimeNote());

    child.dropLocalizedNotes();

    EXPECT_EQ(child.published().extraTimeNote(), std::nullopt);
    EXPECT_EQ(child.published().lastParentAction(), std::nullopt);
    EXPECT_EQ(child.published().pairingError(), std::nullopt);
}

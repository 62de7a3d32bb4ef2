/*
 * Tests what ChildController does as its realtime link greets it, drops, returns, is entered twice
 * or is stopped. ChildHarness holds the clock, the settings and the fake service; tests feed the
 * controller messages or status changes, or move the clock, and then look at its published state
 * and the recorded requests. A controller from make() has no stored pairing, while loaded() and
 * makeActive() follow storePairing(). Where nothing more should be sent, settle() runs before the
 * count is checked.
 */
#include "childharness.h"

#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString syncPath = QStringLiteral("/api/v1/devices/sync");

class ChildActiveLoop : public ::testing::Test
{
protected:
    // The pairing has to be stored before the controller is made, or there would be none for it to
    // load.
    ChildController &loaded()
    {
        h.storePairing();
        return h.makeLoaded();
    }
    // Waits until the controller reports this link status.
    static void waitForStatus(ChildController &child, RealtimeClient::Status status)
    {
        // Looped because a change may lead only to a status in between, such as connecting. A
        // timeout fails the test but leaves just this function, so the caller's next lines still
        // run.
        QSignalSpy changed(&child.published(), &ChildPublished::connectionStatusChanged);
        while (child.published().connection() != status)
            ASSERT_TRUE(changed.wait(ChildHarness::waitMs));
    }

    ChildHarness h;
};

} // namespace

TEST_F(ChildActiveLoop, TheGreetingTeachesTheServerClock)
{
    ChildController &child = h.make();
    const double local = h.time.now().epochSeconds();

    // A server clock at local + 100 gives an offset of 100 seconds, which is both held by the
    // controller and written to the settings.
    child.handleRealtime({{"type", "HELLO"}, {"serverNowEpoch", local + 100}});
    EXPECT_DOUBLE_EQ(child.serverOffset(), 100);
    EXPECT_DOUBLE_EQ(h.settings.number(SettingsKeys::serverClockOffset), 100);

    // Moving the clock makes the stamp of the first greeting five seconds old, so a greeting
    // without a usable time must still set lastSyncAt. A missing or textual serverNowEpoch leaves
    // the offset at 100.
    h.time.advance(5);
    for (const char *message : {R"({"type":"HELLO"})", R"({"type":"HELLO","serverNowEpoch":"1"})"}) {
        child.handleRealtime(object(message));
        EXPECT_DOUBLE_EQ(child.serverOffset(), 100) << message;
        EXPECT_EQ(child.published().lastSyncAt(), h.time.now());
    }
}

TEST_F(ChildActiveLoop, MessagesOfNoKnownTypeOnlyMarkTheServerHeard)
{
    ChildController &child = h.make();
    const qsizetype received = ChildHarness::logLines(QStringLiteral("CMD_RECEIVED")).size();
    // These lack a type, have one that is no string, differ in case, or carry no command or a
    // command without an id. The lowercase "hello" even brings a time, yet the offset stays 0.
    for (const char *message :
         {R"({})", R"({"type":7})", R"({"type":"hello","serverNowEpoch":1})", R"({"type":"EXECUTE_COMMAND"})",
          R"({"type":"EXECUTE_COMMAND","command":{"type":"LOCK_APP"}})"}) {
        // Without this step the stamp left by the message before would satisfy the check.
        h.time.advance(1);
        child.handleRealtime(object(message));
        EXPECT_EQ(child.published().lastSyncAt(), h.time.now()) << message;
    }
    EXPECT_DOUBLE_EQ(child.serverOffset(), 0);
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("CMD_RECEIVED")).size(), received);
}

TEST_F(ChildActiveLoop, ARefusedExtraTimeRequestIsToldOnce)
{
    ChildController &child = h.make();
    // An approval by itself leaves no note and no notification.
    child.handleRealtime(object(R"({"type":"EXTRA_TIME_ANSWERED","status":"APPROVED"})"));
    EXPECT_FALSE(child.published().extraPending());
    EXPECT_EQ(child.published().extraTimeNote(), std::nullopt);
    EXPECT_TRUE(h.notifier.posted().isEmpty());

    // The same refusal arrives twice, and a single notification may be showing afterwards.
    for (int i = 0; i < 2; ++i)
        child.handleRealtime(object(R"({"type":"EXTRA_TIME_ANSWERED","status":"DENIED"})"));

    const QString text = MacText::t(QStringLiteral("child.extra_denied"));
    EXPECT_EQ(child.published().extraTimeNote(), text);
    EXPECT_EQ(
        h.notifier.shown(),
        (QList<Platform::FakeNotifier::Posted>{{QStringLiteral("xtr-denied"), QStringLiteral("Carmadel"), text}}));
}

TEST_F(ChildActiveLoop, WhileTheLinkIsDownOneFallbackSyncRuns)
{
    ChildController &child = loaded();
    child.connectionChanged(RealtimeClient::Status::connecting);
    child.connectionChanged(RealtimeClient::Status::disconnected);

    // Two reports of a link that is not up must not lead to two fallbacks: 30 seconds bring one
    // sync, and settle() gives a second one time to show itself.
    h.time.advance(30);
    h.waitForRequests(syncPath, 1);
    h.settle();
    EXPECT_EQ(h.requests(syncPath).size(), 1);

    // The returning link syncs at once, making two, and ends the fallback: another 60 seconds add
    // none.
    child.connectionChanged(RealtimeClient::Status::connected);
    h.waitForRequests(syncPath, 2);
    h.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 1);
    EXPECT_EQ(child.published().lastSyncAt(), h.time.now());
    h.time.advance(60);
    h.settle();
    EXPECT_EQ(h.requests(syncPath).size(), 2);
}

TEST_F(ChildActiveLoop, NoFallbackWhilePairing)
{
    // Nothing is paired here, so the status is published but no sync follows, even after twice the
    // 30 seconds a fallback takes.
    ChildController &child = h.make();
    child.connectionChanged(RealtimeClient::Status::disconnected);
    EXPECT_EQ(child.published().connection(), RealtimeClient::Status::disconnected);
    h.time.advance(60);
    h.settle();
    EXPECT_TRUE(h.requests(syncPath).isEmpty());
}

TEST_F(ChildActiveLoop, EnteringAgainKeepsOneLinkOneActivityAndOneSetOfTimers)
{
    h.storePairing();
    ChildController &child = h.makeActive();
    waitForStatus(child, RealtimeClient::Status::connected);
    const int timers = h.time.activeTimerCount();
    // Set up before the second entry, because the old link may drop while waitForStatus() is still
    // waiting; in that case there is nothing left to wait for.
    QSignalSpy dropped(&h.service, &FakeFamilyService::clientDisconnected);

    child.enterActive();
    waitForStatus(child, RealtimeClient::Status::connected);
    if (dropped.isEmpty()) {
        ASSERT_TRUE(dropped.wait(ChildHarness::waitMs));
    }

    EXPECT_EQ(h.service.clients().size(), 1);
    EXPECT_EQ(h.background.held(), 1);
    // Fewer timers are fine, but more would mean that the second entry left the first one's
    // running.
    EXPECT_LE(h.time.activeTimerCount(), timers);
}

TEST_F(ChildActiveLoop, AfterAStopTheLinkIsSilentAndARestartFallsBackAgain)
{
    // With upgrades refused the link can't come up, so the controller has to rely on its fallback.
    h.service.refuseUpgrades(403);
    h.storePairing();
    ChildController &child = h.makeActive();

    child.stop();
    h.settle();
    // Counts requests to all paths, so 120 seconds without a new one show that no timer outlived
    // stop().
    const qsizetype stopped = h.service.requests().size();
    h.time.advance(120);
    h.settle();
    EXPECT_EQ(h.service.requests().size(), stopped);

    QSignalSpy reported(&child.published(), &ChildPublished::connectionStatusChanged);
    child.enterActive();
    h.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 2);
    if (reported.isEmpty()) {
        ASSERT_TRUE(reported.wait(ChildHarness::waitMs));
    }
    // Takes the number of syncs so far as the base; the one that 30 more seconds bring is then the
    // fallback's.
    const qsizetype syncs = h.waitForRequests(syncPath, 2).size();
    h.time.advance(30);
    h.waitForRequests(syncPath, syncs + 1);
}

TEST_F(ChildActiveLoop, APolicyTickIsSkippedWhileHeartbeatsCarryTheVersion)
{
    // Set before the controller becomes active, so that its heartbeats get a version from the
    // start. The next test leaves this reply out, and there the same 900 seconds do fetch the
    // policy.
    h.service.reply("POST", QStringLiteral("api/v1/devices/heartbeat"), 200, {{"policyVersion", 0}});
    h.storePairing();
    h.makeActive();
    h.settle();

    h.time.advance(900);
    h.settle();

    EXPECT_TRUE(h.requests(QStringLiteral("/api/v1/devices/policy")).isEmpty());
}

TEST_F(ChildActiveLoop, APolicyTickRefreshesThePolicyOtherwise)
{
    h.storePairing();
    h.makeActive();
    h.settle();

    h.time.advance(900);

    h.waitForRequests(QStringLiteral("/api/v1/devices/policy"), 1);
}

/*
 * Drives a ChildController by emitting the signals of the harness's system events and checks what
 * it does in return: seconds booked, reminders evaluated, apps asked to quit, requests sent and
 * the link renewed. Each test starts from solo(), active() or an unpaired controller and takes its
 * counts before an event, so that only the event's own effect is measured. Time is virtual and
 * moves only through h.time.advance(), while requests travel through the event loop and have to be
 * waited for.
 */
#include "childharness.h"

#include "base/settingskeys.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Event = void (Platform::SystemEvents::*)();
using Platform::SystemEvents;

const QString heartbeatPath = QStringLiteral("api/v1/devices/heartbeat");
const QString pendingPath = QStringLiteral("api/v1/commands/pending");
const QString linkPath = QStringLiteral("/sync/ws");

// A computer in solo mode: limits enforced and observers installed, with no
// service to talk to.
ChildController &solo(ChildHarness &h)
{
    ChildController &child = h.make();
    child.startSolo();
    return child;
}

// A paired computer whose active loop runs, with its observers and its link
// up, once the catch-up of the link's coming up was sent.
ChildController &active(ChildHarness &h)
{
    // The pairing has to be in storage before the controller starts, or there would be no identity
    // to run the active loop with.
    h.storePairing();
    ChildController &child = h.makeActive();
    child.installSystemObservers();
    // One change is not enough to go by, since the status can pass through others first; the loop
    // looks at the status again after each signal and gives up only when a whole wait brings none.
    QSignalSpy changed(&child.published(), &ChildPublished::connectionStatusChanged);
    while (child.published().connection() != RealtimeClient::Status::connected) {
        if (!changed.wait(ChildHarness::waitMs)) {
            // ASSERT_ macros return from a void function only, and this one returns a reference,
            // so the failure is recorded and the loop left by hand.
            ADD_FAILURE() << "the link did not come up";
            break;
        }
    }
    // Two heartbeats counted from the harness's start. Without this wait a late one could arrive
    // after a test took its baseline and look like the effect of an event.
    h.waitForRequests(heartbeatPath, 2);
    return child;
}

class ChildObservers : public ::testing::Test
{
protected:
    // Signals are public member functions in Qt, so they can be emitted from outside through a
    // pointer. This works for signals without arguments; the app signals carry an app and are
    // called directly.
    void emitEvent(Event event) { (h.systemEvents.*event)(); }

    ChildHarness h;
};

} // namespace

// The last step of each case ends the counting, so the booked sum is complete and no stretch is
// still open when it is compared.
TEST(ChildObserversUsage, CountsOnlyWhileTheComputerIsAwakeInFrontAndUnlocked)
{
    struct Step
    {
        // The event is emitted first, then this many virtual seconds pass in the state it led to.
        Event event;
        double thenWait;
    };
    struct Case
    {
        const char *name;
        double firstWait;
        QList<Step> steps;
        qint64 booked;
    };
    // Locked for 100 s in the first case: 100 + 50 = 150. Asleep for 1000 s in the second: 100 +
    // 20 = 120. In the third, the 300 s after waking do not count because the screen is still
    // locked: 10 + 5 = 15. In the fourth, the screens coming on do not count while another session
    // is in front: 10 + 20 = 30. One condition returning is thus not enough; all of them must
    // hold.
    const QList<Case> cases{
        {"screen lock",
         100,
         {{&SystemEvents::screenLocked, 100}, {&SystemEvents::screenUnlocked, 50}, {&SystemEvents::screenLocked, 0}},
         150},
        {"sleep",
         100,
         {{&SystemEvents::willSleep, 1000}, {&SystemEvents::didWake, 20}, {&SystemEvents::screensDidSleep, 0}},
         120},
        {"waking to the lock screen",
         10,
         {{&SystemEvents::screenLocked, 0},
          {&SystemEvents::willSleep, 500},
          {&SystemEvents::didWake, 300},
          {&SystemEvents::screenUnlocked, 5},
          {&SystemEvents::sessionDidResignActive, 0}},
         15},
        {"screens on behind another session",
         10,
         {{&SystemEvents::sessionDidResignActive, 50},
          {&SystemEvents::screensDidSleep, 50},
          {&SystemEvents::screensDidWake, 50},
          {&SystemEvents::sessionDidBecomeActive, 20},
          {&SystemEvents::screenLocked, 0}},
         30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, so that no booked seconds carry over into the next sum.
        ChildHarness h;
        ChildController &child = solo(h);
        h.time.advance(c.firstWait);
        for (const Step &step : c.steps) {
            (h.systemEvents.*step.event)();
            h.time.advance(step.thenWait);
        }
        EXPECT_EQ(child.usage().seconds(), c.booked);
        EXPECT_EQ(child.usage().activeSince, std::nullopt);
    }
}

TEST_F(ChildObservers, RemindersWaitForAnUnlockedScreen)
{
    solo(h);
    EXPECT_TRUE(h.miruk.lastScreenAvailable);

    emitEvent(&SystemEvents::screenLocked);
    emitEvent(&SystemEvents::willSleep);
    emitEvent(&SystemEvents::didWake);
    // Waking behind the lock screen does evaluate, but with the screen reported as unavailable.
    // The count taken here lets the unlock be held to exactly one more evaluation.
    const int evaluations = h.miruk.evaluations;
    EXPECT_GT(evaluations, 0);
    EXPECT_FALSE(h.miruk.lastScreenAvailable);

    emitEvent(&SystemEvents::screenUnlocked);
    EXPECT_EQ(h.miruk.evaluations, evaluations + 1);
    EXPECT_TRUE(h.miruk.lastScreenAvailable);
}

TEST_F(ChildObservers, InstallingAgainKeepsOneSetAndStopRemovesIt)
{
    ChildController &child = h.make();
    // Nothing was paired, so the controller does not enforce, which makes the refresh count below
    // exact.
    child.loadStoredIdentity();
    child.installSystemObservers();
    child.installSystemObservers();
    EXPECT_TRUE(h.systemEvents.isStarted());

    // While not enforcing, every pass redraws the status item once.
    const int refreshes = h.shell.refreshes;
    // Two sets of observers would answer this one signal twice and raise the count by 2.
    emitEvent(&SystemEvents::clockChanged);
    EXPECT_EQ(h.shell.refreshes, refreshes + 1);

    child.stop();
    EXPECT_FALSE(h.systemEvents.isStarted());
    emitEvent(&SystemEvents::clockChanged);
    EXPECT_EQ(h.shell.refreshes, refreshes + 1);
}

TEST_F(ChildObservers, LaunchedAndActivatedAppsAreClosedWhileLimited)
{
    ChildState locked;
    // Saved before the controller is made, so that it starts out limited.
    locked.manualLock = true;
    ChildStateStore(h.settings, h.paths).save(locked);
    solo(h);

    for (const auto signal : {&SystemEvents::appLaunched, &SystemEvents::appActivated}) {
        // The number grows with the quit requests made so far, for example 100 after none and 101
        // after one. The second app therefore differs from the first, and an old request cannot
        // pass for a new one.
        const Platform::RunningApp app = limitedApp(h.workspace.quitRequests().size() + 100);
        h.workspace.launch(app);
        (h.systemEvents.*signal)(app);
        EXPECT_EQ(h.workspace.quitRequests().constLast(), app.pid);
    }
}

TEST_F(ChildObservers, LaunchesAreWatchedEagerlyOnlyWhileLimited)
{
    ChildController &child = solo(h);
    EXPECT_FALSE(h.systemEvents.isWatchingEagerly());

    h.run(child.executeLocal(QStringLiteral("DEVICE_LOCK"), {}, std::nullopt));
    EXPECT_TRUE(h.systemEvents.isWatchingEagerly());
    h.run(child.executeLocal(QStringLiteral("UNLOCK_ALL"), {}, std::nullopt));
    EXPECT_FALSE(h.systemEvents.isWatchingEagerly());

    h.run(child.executeLocal(QStringLiteral("DEVICE_LOCK"), {}, std::nullopt));
    // Stopping ends the eager watch although the lock itself stays in force, which the new
    // installation below relies on.
    child.stop();
    EXPECT_FALSE(h.systemEvents.isWatchingEagerly());
    // Installed again while limited, the new watch is eager at once.
    child.installSystemObservers();
    EXPECT_TRUE(h.systemEvents.isWatchingEagerly());
}

TEST_F(ChildObservers, WhilePairingOnlyAppsAndClockChangesAreActedOn)
{
    ChildController &child = h.make();
    child.loadStoredIdentity();
    child.installSystemObservers();
    // Baselines after the installation, so that only the events count.
    const qsizetype wakes = ChildHarness::logLines(QStringLiteral("WAKE")).size();
    const int refreshes = h.shell.refreshes;

    for (const Event event :
         {&SystemEvents::willSleep, &SystemEvents::didWake, &SystemEvents::screensDidWake, &SystemEvents::screenLocked,
          &SystemEvents::screenUnlocked, &SystemEvents::sessionDidBecomeActive})
        emitEvent(event);
    // No usage was written and no stretch opened, although waking and unlocking would open one on
    // an enforcing computer.
    EXPECT_FALSE(h.settings.contains(SettingsKeys::usageToday));
    EXPECT_EQ(child.usage().activeSince, std::nullopt);
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("WAKE")).size(), wakes);
    EXPECT_EQ(h.shell.refreshes, refreshes);

    emitEvent(&SystemEvents::clockChanged);
    EXPECT_EQ(h.shell.refreshes, refreshes + 1);
}

TEST_F(ChildObservers, LockingIsQuietAndUnlockingLooksAgain)
{
    ChildController &child = active(h);
    const qsizetype heartbeats = h.requests(heartbeatPath).size();
    const qsizetype wakes = ChildHarness::logLines(QStringLiteral("WAKE")).size();
    const int evaluations = h.miruk.evaluations;

    emitEvent(&SystemEvents::screenLocked);
    // Gives a wrongly started evaluation or request the chance to show before its absence is
    // checked.
    h.settle();
    EXPECT_EQ(h.miruk.evaluations, evaluations);
    EXPECT_EQ(child.usage().activeSince, std::nullopt);

    emitEvent(&SystemEvents::screenUnlocked);
    h.settle();
    EXPECT_EQ(h.miruk.evaluations, evaluations + 1);
    // No virtual time passed since the unlock, so the stretch must begin at exactly this moment.
    EXPECT_EQ(child.usage().activeSince, h.time.now());
    EXPECT_EQ(h.requests(heartbeatPath).size(), heartbeats);
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("WAKE")).size(), wakes);
}

TEST_F(ChildObservers, WakingUpCatchesUpWithTheService)
{
    struct Case
    {
        const char *name;
        Event event;
        // Whether the event replaces the socket. Only waking from sleep does; the other two keep
        // the link that is up.
        bool newLink;
    };
    ChildController &child = active(h);
    // The cases share one controller, so each ends by waiting for the link to be up again before
    // the next takes its baselines.
    for (const Case &c : {Case{"computer woke", &SystemEvents::didWake, true},
                          Case{"screens woke", &SystemEvents::screensDidWake, false},
                          Case{"session in front", &SystemEvents::sessionDidBecomeActive, false}}) {
        SCOPED_TRACE(c.name);
        const qsizetype links = h.requests(linkPath).size();
        const qsizetype heartbeats = h.requests(heartbeatPath).size();
        const qsizetype pending = h.requests(pendingPath).size();
        const qsizetype wakes = ChildHarness::logLines(QStringLiteral("WAKE")).size();
        const int evaluations = h.miruk.evaluations;
        QSignalSpy linkChanges(&child.published(), &ChildPublished::connectionStatusChanged);

        emitEvent(c.event);

        EXPECT_EQ(ChildHarness::logLines(QStringLiteral("WAKE")).size(), wakes + 1);
        EXPECT_GT(h.miruk.evaluations, evaluations);
        h.waitForRequests(pendingPath, int(pending) + 1);
        // Has no wait of its own: the heartbeat must have arrived by the time the request for
        // pending commands did.
        EXPECT_GT(h.requests(heartbeatPath).size(), heartbeats);
        if (c.newLink) {
            h.waitForRequests(linkPath, int(links) + 1);
        } else {
            h.settle();
            // A new socket would have gone through "connecting" by now.
            EXPECT_EQ(linkChanges.count(), 0);
            EXPECT_EQ(h.requests(linkPath).size(), links);
        }
        QSignalSpy changed(&child.published(), &ChildPublished::connectionStatusChanged);
        while (child.published().connection() != RealtimeClient::Status::connected)
            ASSERT_TRUE(changed.wait(ChildHarness::waitMs));
    }
}

TEST_F(ChildObservers, TheLinkComesBackAsSoonAsTheNetworkDoes)
{
    ChildController &child = active(h);
    // The network goes before the clients are dropped, so the link is lost with no network to
    // return on.
    h.network.setUsable(false);
    h.service.dropClients();
    QSignalSpy changed(&child.published(), &ChildPublished::connectionStatusChanged);
    while (child.published().connection() != RealtimeClient::Status::disconnected)
        ASSERT_TRUE(changed.wait(ChildHarness::waitMs));
    // Counted only once the link is down, so that a further request must come from the network's
    // return.
    const qsizetype links = h.requests(linkPath).size();
    const qsizetype pending = h.requests(pendingPath).size();

    // No virtual time passes: the back-off is not what brings the link back.
    h.network.setUsable(true);
    h.waitForRequests(linkPath, int(links) + 1);
    h.waitForRequests(pendingPath, int(pending) + 1);
    while (child.published().connection() != RealtimeClient::Status::connected)
        ASSERT_TRUE(changed.wait(ChildHarness::waitMs));
    // One line for the loss and one for the return, however many status changes lay between.
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("NET_LOST")).size(), 1);
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("NET_BACK")).size(), 1);
}

/*
 * Checks when a ChildController closes limited apps, what it tells the child and what it reports
 * to the family service. A test stores a state, makes the controller over the harness's fakes,
 * then starts apps or moves the virtual clock and reads back the quit requests and notices. The
 * stored state has to be in place before makeActive() or makeLoaded(), because the controller
 * picks it up while loading. Exact lists are compared on purpose: an extra quit request or notice
 * fails a test just as a missing one does.
 */
#include "childharness.h"

#include "texts/mactext.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ChildEnforcement : public ::testing::Test
{
protected:
    // A paired computer with this stored state; by default locked by hand.
    void storeState(ChildState state = locked())
    {
        h.storePairing();
        // Goes through a store of its own on the harness's settings and paths, so the controller
        // finds the state as if an earlier run had saved it.
        ChildStateStore(h.settings, h.paths).save(state);
    }
    static ChildState locked()
    {
        ChildState state;
        state.manualLock = true;
        return state;
    }

    ChildHarness h;
};

} // namespace

TEST_F(ChildEnforcement, TheFirstPassWhileLimitedClosesAppsWithoutALockNotice)
{
    storeState();
    // Launched before the controller exists, so the first pass of the start-up already meets a
    // running limited app.
    h.workspace.launch(limitedApp());

    ChildController &child = h.makeActive();

    EXPECT_EQ(h.workspace.quitRequests(), QList<qint64>{4242});
    // The whole list is one closing notice: starting up already locked is no change of the lock,
    // so no "lock-true" stands beside it.
    EXPECT_EQ(identifiers(h.notifier.posted()), QStringList{QStringLiteral("closed-com.google.Chrome")});
    EXPECT_GT(h.shell.refreshes, 0);
    EXPECT_EQ(h.miruk.evaluations, 1);
    EXPECT_TRUE(h.miruk.lastActive);
    EXPECT_TRUE(h.notifier.withdrawn().contains(QStringLiteral("warn-5")));
    EXPECT_TRUE(h.notifier.withdrawn().contains(QStringLiteral("warn-1")));
    EXPECT_TRUE(child.published().enforcing());
}

TEST_F(ChildEnforcement, AnAppOnlyAFullLookFindsIsClosedAMomentLater)
{
    storeState();
    ChildController &child = h.makeActive();
    h.workspace.launch(limitedApp());
    h.workspace.launch(limitedApp(5000));
    // Process 5000 is hidden from the quick look only, which leaves it to the later full look.
    h.workspace.setMissedByQuickLook(5000);

    child.evaluate();
    EXPECT_EQ(h.workspace.quitRequests(), QList<qint64>{4242});
    // Settling runs what is waiting without moving the virtual clock, so the full look is still
    // not due.
    h.settle();
    EXPECT_EQ(h.workspace.quitRequests(), QList<qint64>{4242});
    h.time.advance(1);
    // 4242 appears once although it was seen by both looks: an app already asked to quit is not
    // asked again straight away.
    EXPECT_EQ(h.workspace.quitRequests(), (QList<qint64>{4242, 5000}));
}

TEST_F(ChildEnforcement, NothingClosesWhileNotEnforcing)
{
    storeState();
    h.workspace.launch(limitedApp());
    ChildController &child = h.makeLoaded();
    // Loading may have announced refreshes already, so the check below counts from here.
    const int refreshes = h.shell.refreshes;

    child.evaluate();
    child.enforce(limitedApp());

    EXPECT_TRUE(h.workspace.quitRequests().isEmpty());
    EXPECT_TRUE(h.notifier.posted().isEmpty());
    // evaluate() and enforce() together announce one refresh, even though neither closes anything
    // or reaches the reminders.
    EXPECT_EQ(h.shell.refreshes, refreshes + 1);
    EXPECT_EQ(h.miruk.evaluations, 0);
}

TEST_F(ChildEnforcement, AnAllowanceThatEndsLocksAgainAtTheBoundary)
{
    storeState();
    ChildController &child = h.makeActive();
    // Ten minutes are 600 seconds of virtual time, which stands still until the test advances it.
    h.run(child.executeLocal(QStringLiteral("GRANT_EXTRA_TIME"), {{"grantedMinutes", 10}}, std::nullopt));
    ASSERT_FALSE(child.published().state().isLocked(h.time.now(), h.time.calendar()));
    EXPECT_TRUE(h.time.dueIn().contains(600.5)) << "the boundary check, half a second past the allowance's end";
    h.workspace.launch(limitedApp());
    h.notifier.clear();
    // Heartbeats up to here are skipped by waitForBody() below, so one sent while the computer was
    // still locked at the start cannot match.
    const qsizetype heartbeats = h.requests(QStringLiteral("api/v1/devices/heartbeat")).size();

    // 600.4 seconds is past the allowance's end at 600 but short of the check at 600.5; the next
    // 0.2 reach 600.6 and let the check run.
    h.time.advance(600.4);
    EXPECT_TRUE(h.workspace.quitRequests().isEmpty());
    h.time.advance(0.2);

    EXPECT_EQ(child.published().state().tempAllowedUntil, std::nullopt);
    // The ended allowance is cleared on disk too, so a restart would not load it again.
    EXPECT_EQ(ChildStateStore(h.settings, h.paths).load(), child.published().state());
    EXPECT_EQ(h.workspace.quitRequests(), QList<qint64>{4242});
    const QStringList posted = identifiers(h.notifier.posted());
    // The closing notice is posted as well, so the lock notice is searched for instead of expected
    // at a fixed place.
    const qsizetype notice = posted.indexOf(QStringLiteral("lock-true"));
    ASSERT_GE(notice, 0);
    EXPECT_EQ(h.notifier.posted()[notice].title, MacText::t(QStringLiteral("child.break_time")));
    EXPECT_EQ(h.notifier.posted()[notice].body, MacText::t(QStringLiteral("notice.apps_close")));
    h.waitForBody(QStringLiteral("api/v1/devices/heartbeat"), heartbeats,
                  [](const QJsonObject &body) { return body["lockState"] == "LOCKED"; });
}

TEST_F(ChildEnforcement, LiftingTheLimitsTellsTheChild)
{
    storeState();
    ChildController &child = h.makeActive();
    const qsizetype heartbeats = h.requests(QStringLiteral("api/v1/devices/heartbeat")).size();
    // Replaces the empty sync reply from the harness; the disabled limit lifts the stored manual
    // lock.
    h.service.reply("GET", QStringLiteral("api/v1/devices/sync"), 200, {{"limitEnabled", false}});

    h.run(child.syncAll());

    // No app runs and the start posts nothing, so the only notice comes from the sync. The
    // assertion also guards the index used below.
    ASSERT_EQ(identifiers(h.notifier.posted()), QStringList{QStringLiteral("lock-false")});
    EXPECT_EQ(h.notifier.posted()[0].title, MacText::t(QStringLiteral("child.can_use")));
    EXPECT_EQ(h.notifier.posted()[0].body, MacText::t(QStringLiteral("child.limits_lifted")));
    h.waitForBody(QStringLiteral("api/v1/devices/heartbeat"), heartbeats,
                  [](const QJsonObject &body) { return body["lockState"] == "UNLOCKED"; });
}

TEST_F(ChildEnforcement, AStubbornAppIsTerminatedAfterItsGraceUnlessTheLimitsWereLifted)
{
    // Each round builds its own harness, so no running app, notice or pending timer of the first
    // reaches the second.
    for (const bool lifted : {false, true}) {
        SCOPED_TRACE(lifted);
        ChildHarness fresh;
        fresh.storePairing();
        ChildStateStore(fresh.settings, fresh.paths).save(locked());
        fresh.workspace.launch(limitedApp());
        fresh.workspace.setIgnoresQuit(4242, true);
        ChildController &child = fresh.makeActive();

        // Coming to the front again inside the grace period changes nothing.
        child.enforce(limitedApp());
        EXPECT_EQ(fresh.workspace.quitRequests().size(), 1);
        EXPECT_EQ(fresh.notifier.posted().size(), 1);
        // The limits are lifted after the quit request but before the grace ends, so the
        // termination already planned has to be dropped.
        if (lifted)
            fresh.run(child.executeLocal(QStringLiteral("UNLOCK_ALL"), {}, std::nullopt));

        fresh.time.advance(8);

        // An app that ignores the request survives only when the limits were lifted; otherwise it
        // is forced to quit once.
        EXPECT_EQ(fresh.workspace.isRunning(4242), lifted);
        EXPECT_EQ(fresh.workspace.forcedQuits().size(), lifted ? 0 : 1);
        if (!lifted) {
            // The same identifier under a new process number gets its own request, 1 + 1 = 2: the
            // earlier closing does not shield a restarted app.
            fresh.workspace.launch(limitedApp(5000));
            child.enforce(limitedApp(5000));
            EXPECT_EQ(fresh.workspace.quitRequests().size(), 2);
        }
    }
}

TEST_F(ChildEnforcement, ThisApplicationIsNeverClosed)
{
    storeState();
    ChildController &child = h.makeActive();
    // The identifier is one that is limited, so only the process number can be what spares it.
    const Platform::RunningApp self = limitedApp(QCoreApplication::applicationPid());
    h.workspace.launch(self);

    child.enforce(self);

    EXPECT_TRUE(h.workspace.quitRequests().isEmpty());
}

TEST_F(ChildEnforcement, AnAppWithoutNameIsCalledByItsIdentifier)
{
    // With an allow list, apps outside managedApps are limited, which covers both apps below.
    ChildState allowList = locked();
    allowList.restrictionMode = QStringLiteral("ALLOWLIST");
    allowList.managedApps = QStringList{QStringLiteral("org.example.allowed")};
    storeState(allowList);
    ChildController &child = h.makeActive();
    const Platform::RunningApp nameless{777, QStringLiteral("org.example.game"), std::nullopt, true, 1};
    // Apart from number and identifier, the helper differs from the nameless app only in the false
    // flag, and that keeps it from being closed.
    const Platform::RunningApp helper{778, QStringLiteral("org.example.helper"), std::nullopt, false, 1};
    h.workspace.launch(nameless);
    h.workspace.launch(helper);

    child.enforce(nameless);
    child.enforce(helper);

    ASSERT_EQ(h.workspace.quitRequests(), QList<qint64>{777});
    EXPECT_EQ(h.notifier.posted().last().identifier, QStringLiteral("closed-org.example.game"));
    EXPECT_EQ(h.notifier.posted().last().body,
              MacText::t(QStringLiteral("child.app_closed"), {{"a", "org.example.game"}}));
    EXPECT_EQ(child.published().lastClosedApp(), QStringLiteral("org.example.game"));
}

TEST_F(ChildEnforcement, NoBoundaryTimerWhenNothingChangesByItself)
{
    // No state is stored, so there is no lock or allowance whose end would need a timer.
    h.storePairing();
    // Only the difference counts, since the log may hold such lines from before this controller.
    const qsizetype before = ChildHarness::logLines(QStringLiteral("BOUNDARY_SCHEDULED")).size();
    ChildController &child = h.makeActive();
    child.evaluate();
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("BOUNDARY_SCHEDULED")).size(), before);
}

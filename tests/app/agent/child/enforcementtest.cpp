// The enforcement pass on its own: the stored state, the Platform fakes and
// the hooks its owner gives it; no device session, no service.
#include "childharness.h"

#include "Child/childstatemodel.h"
#include "Child/enforcement.h"

#include <gtest/gtest.h>

namespace {

// Enforcement over a state model, with hooks that read and record plain fields.
struct EnforcementRig
{
    void setLocked(bool locked)
    {
        ChildState state = model.state();
        state.manualLock = locked;
        model.store(state);
    }
    QStringList lockNotices() const { return identifiers(notifier.posted()).filter(QStringLiteral("lock-")); }

    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakePaths paths;
    Platform::FakeWorkspace workspace;
    Platform::FakeNotifier notifier;
    Platform::FakeSystemEvents systemEvents;
    RecordingShell shell;
    RecordingMiruk miruk;
    ChildStateModel model{settings, paths, time};
    bool enforcing = true;
    bool active = true;
    bool screenAvailable = true;
    QList<Date> evaluatedAt;
    int limitedChanges = 0;
    Enforcement enforcement{{
                                .state = model,
                                .clock = time,
                                .scheduler = time,
                                .workspace = workspace,
                                .notifier = notifier,
                                .systemEvents = systemEvents,
                                .miruk = miruk,
                            },
                            {
                                .enforcing = [this] { return enforcing; },
                                .active = [this] { return active; },
                                .screenAvailable = [this] { return screenAvailable; },
                                .evaluated = [this](Date at) { evaluatedAt.append(at); },
                                .limitedChanged = [this] { ++limitedChanges; },
                            }};
    const QMetaObject::Connection refreshes
        = QObject::connect(&enforcement, &Enforcement::statusChanged, &enforcement, [this] { ++shell.refreshes; });
};

} // namespace

// The owner sends a heartbeat on each change: the first pass (of a start, or
// after a reset) has nothing to compare with and tells no one, and only the
// pass of the computer's own timers and events posts a notice; a parent's
// command tells the child itself.
TEST(Enforcement, OnlyAChangeSinceTheLastPassIsToldAndOnlyALoudPassPostsANotice)
{
    struct Case
    {
        const char *name;
        void (Enforcement::*pass)();
        QStringList notices;
    };
    for (const Case &c : {Case{"evaluate", &Enforcement::evaluate, {QStringLiteral("lock-false")}},
                          Case{"evaluateQuietly", &Enforcement::evaluateQuietly, {}}}) {
        SCOPED_TRACE(c.name);
        EnforcementRig rig;
        rig.setLocked(true);
        (rig.enforcement.*c.pass)();
        EXPECT_EQ(rig.limitedChanges, 0);
        EXPECT_TRUE(rig.lockNotices().isEmpty());
        EXPECT_EQ(rig.enforcement.lastLimited(), true);
        EXPECT_EQ(rig.evaluatedAt, QList<Date>{rig.time.now()});

        rig.setLocked(false);
        rig.time.advance(1);
        (rig.enforcement.*c.pass)();
        (rig.enforcement.*c.pass)();
        EXPECT_EQ(rig.limitedChanges, 1);
        EXPECT_EQ(rig.lockNotices(), c.notices);
        EXPECT_EQ(rig.evaluatedAt.last(), rig.time.now());

        rig.enforcement.reset();
        rig.setLocked(true);
        (rig.enforcement.*c.pass)();
        EXPECT_EQ(rig.limitedChanges, 1);
        EXPECT_EQ(rig.lockNotices(), c.notices);
        EXPECT_EQ(rig.enforcement.lastLimited(), true);
    }
}

TEST(Enforcement, AppsCloseOnlyWhileEnforcingInTheActivePhase)
{
    struct Case
    {
        const char *name;
        bool enforcing;
        bool active;
        bool screenAvailable;
        bool closes;
        int reminders;
    };
    const Case cases[] = {
        {"enforcing and active", true, true, true, true, 1},
        // A paired computer that lost its identity keeps its limits while it
        // shows a pairing code: the reminders run, nothing is closed.
        {"enforcing while pairing", true, false, true, false, 1},
        {"enforcing behind a locked screen", true, true, false, true, 1},
        {"paused", false, true, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnforcementRig rig;
        rig.enforcing = c.enforcing;
        rig.active = c.active;
        rig.screenAvailable = c.screenAvailable;
        rig.setLocked(true);
        rig.workspace.launch(limitedApp());
        rig.workspace.launch(limitedApp(5000));

        rig.enforcement.evaluate();
        rig.enforcement.enforce(limitedApp(5000));

        EXPECT_EQ(rig.workspace.quitRequests(), c.closes ? (QList<qint64>{4242, 5000}) : QList<qint64>{});
        EXPECT_EQ(rig.enforcement.lastClosedApp().has_value(), c.closes);
        EXPECT_EQ(rig.miruk.evaluations, c.reminders);
        if (c.reminders) {
            EXPECT_EQ(rig.miruk.lastActive, c.active);
            EXPECT_EQ(rig.miruk.lastScreenAvailable, c.screenAvailable);
        }
        // Paused, the status item is redrawn and nothing else follows the state.
        EXPECT_EQ(rig.enforcement.lastLimited().has_value(), c.enforcing);
        EXPECT_EQ(rig.systemEvents.isWatchingEagerly(), c.enforcing);
        EXPECT_EQ(rig.shell.refreshes, 1);
        EXPECT_EQ(rig.evaluatedAt.size(), 1);
    }
}

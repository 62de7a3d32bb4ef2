/*
 * Checks how the application model's reconcile step picks a screen from stored settings, enrolment
 * and the parent session, and which calls it makes on the child, parent and agent sides. Two
 * tables drive parameterised tests: a row prepares the harness, the model is made, recorded calls
 * are dropped, and one reconcile is compared with the row. The plain tests after them cover what a
 * single reconcile cannot show, such as suspending and resuming the child side, changes that
 * arrive through the queue, and requests that are cleared.
 */
#include "modelharness.h"

#include "base/settingskeys.h"

#include <gtest/gtest.h>

#include <functional>

using AppRoute::Screen;

namespace {

// Lists are compared whole, so order and number of calls count. This one and startActive differ
// only in the last call, which tells pairing from running.
const QStringList startPairing{QStringLiteral("loadStoredIdentity"), QStringLiteral("installSystemObservers"),
                               QStringLiteral("requestNotificationPermission"), QStringLiteral("beginPairing")};
const QStringList startActive{QStringLiteral("loadStoredIdentity"), QStringLiteral("installSystemObservers"),
                              QStringLiteral("requestNotificationPermission"), QStringLiteral("enterActive")};
// The agent registered for the running copy, from no registration.
const QStringList agentRegistered{QStringLiteral("registerAgent")};
const QStringList loginItemRegistered{QStringLiteral("registerLoginItem")};

// Rows fill this by position. The three call lists share a type, so swapping two of them still
// compiles and only shows up as a failing comparison.
struct RouteCase
{
    const char *name;
    // Runs before the model is made, so it describes the state that a launch finds.
    std::function<void(ModelHarness &)> setUp;
    Screen screen;
    QStringList childCalls;
    QStringList parentCalls;
    QStringList agentCalls;
    // "Carmadel_AppMode" and "Carmadel_LendingActive" afterwards.
    std::optional<QString> storedMode;
    bool lendingActive = false;
    // Each event listed must be logged exactly once. Events that are not listed are not checked,
    // so an empty list says nothing about the log.
    QStringList logEvents = {};
    // No row below sets this, so the whole table expects no settings request to remain.
    bool settingsRequestedAfter = false;
};

void choose(ModelHarness &h, const char *mode)
{
    h.settings.setString(SettingsKeys::appMode, QString::fromLatin1(mode));
}

// Enrolment and the paired flag are separate pieces of state. This does not choose a mode, so a
// row that uses it alone and expects "child" shows that the mode gets written along the way.
void paired(ModelHarness &h)
{
    h.enrol();
    h.settings.setBoolean(SettingsKeys::isPaired, true);
}

// Cases show by name in the test list.
void PrintTo(const RouteCase &c, std::ostream *os)
{
    *os << c.name;
}

class Reconcile : public testing::TestWithParam<RouteCase>
{};

// The order is fixed: the row's state first, then the model, then the start. A reconcile before
// markStarted() leaves the screen at welcome.
TEST_P(Reconcile, ChoosesTheScreenAndStartsWhatItNeeds)
{
    const RouteCase &c = GetParam();
    ModelHarness h;
    c.setUp(h);
    AppModel &model = h.make();
    // Drops whatever making the model recorded, so the lists below hold only calls made from here
    // on.
    h.forgetCalls();
    model.markStarted();
    model.reconcile();

    EXPECT_EQ(model.screen(), c.screen);
    EXPECT_EQ(h.child.calls, c.childCalls);
    EXPECT_EQ(h.parent.calls, c.parentCalls);
    EXPECT_EQ(h.agent.calls, c.agentCalls);
    // Compares optionals: the first run expects the key to be missing, which differs from an empty
    // string.
    EXPECT_EQ(h.settings.string(SettingsKeys::appMode), c.storedMode);
    EXPECT_EQ(h.settings.boolean(SettingsKeys::lendingActive), c.lendingActive);
    EXPECT_EQ(model.settingsRequested(), c.settingsRequestedAfter);
    for (const QString &event : c.logEvents)
        EXPECT_EQ(h.newLogLines(event).size(), 1) << qPrintable(event);
}

// The last argument turns the row's name into the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Reconcile,
    testing::Values(
        RouteCase{"FirstRun", [](ModelHarness &) {}, Screen::welcome, {}, {}, {}, std::nullopt},
        RouteCase{"ChildChosen",
                  [](ModelHarness &h) { choose(h, "child"); },
                  Screen::pairing,
                  startPairing,
                  {},
                  agentRegistered,
                  QStringLiteral("child")},
        RouteCase{"PairedChild", paired, Screen::child, startActive, {}, agentRegistered, QStringLiteral("child")},
        RouteCase{"PairedChildFollowsEnrollmentOverStoredParent",
                  [](ModelHarness &h) {
                      // The mode is written after the pairing so that "parent" is what the model
                      // finds. The row expects "child" to be stored afterwards: enrolment wins and
                      // corrects the setting.
                      paired(h);
                      choose(h, "parent");
                  },
                  Screen::child,
                  startActive,
                  {},
                  agentRegistered,
                  QStringLiteral("child")},
        RouteCase{"ParentChosenWithoutSession",
                  [](ModelHarness &h) { choose(h, "parent"); },
                  Screen::login,
                  {},
                  {},
                  {},
                  QStringLiteral("parent")},
        RouteCase{"ParentWithSession",
                  [](ModelHarness &h) {
                      choose(h, "parent");
                      // The session is what separates this row from the one above: the same stored
                      // mode gives parentHome instead of login, and only then does the parent side
                      // start.
                      h.parent.session = true;
                  },
                  Screen::parentHome,
                  {},
                  {QStringLiteral("start")},
                  loginItemRegistered,
                  QStringLiteral("parent")},
        RouteCase{"LegacySolo",
                  [](ModelHarness &h) { choose(h, "solo"); },
                  Screen::child,
                  {QStringLiteral("startSolo")},
                  {},
                  agentRegistered,
                  QStringLiteral("solo")},
        RouteCase{"LentComputerWithoutParentIsBorrowedAgain",
                  [](ModelHarness &h) {
                      // Lending is not switched on here, yet the row expects it on afterwards with
                      // one LENDING_RESUMED line. The stored mode is "parent" even though the
                      // child screen shows.
                      h.enrol(true);
                      h.settings.setBoolean(SettingsKeys::isPaired, true);
                  },
                  Screen::child,
                  startActive,
                  {},
                  agentRegistered,
                  QStringLiteral("parent"),
                  true,
                  {QStringLiteral("LENDING_RESUMED")}},
        RouteCase{"LentComputerNotBorrowedWithSession",
                  [](ModelHarness &h) {
                      h.enrol(true);
                      // The same kind of enrolment as above, but with a session: lending stays
                      // off, the child side is not started, and the login item is registered
                      // instead of the agent.
                      h.parent.session = true;
                  },
                  Screen::parentHome,
                  {},
                  {QStringLiteral("start")},
                  loginItemRegistered,
                  QStringLiteral("parent")},
        RouteCase{"ChildComputerWithParentSettings",
                  [](ModelHarness &h) {
                      paired(h);
                      h.parent.session = true;
                      // With no settings request, the child screen wins over the session. The
                      // parent side was syncing, so it is told to pause rather than to start.
                      h.parent.syncing = true;
                  },
                  Screen::child,
                  startActive,
                  {QStringLiteral("pauseSync")},
                  agentRegistered,
                  QStringLiteral("child")}),
    [](const testing::TestParamInfo<RouteCase> &instance) { return std::string(instance.param.name); });

// The cases that need a request made before the reconcile.
struct RequestCase
{
    const char *name;
    std::function<void(ModelHarness &)> setUp;
    Screen screen;
    QStringList parentCalls;
    QStringList agentCalls;
    std::optional<QString> storedMode;
    bool lendingActive;
    QStringList logEvents;
};

// Cases show by name in the test list.
void PrintTo(const RequestCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReconcileWithSettingsRequested : public testing::TestWithParam<RequestCase>
{};

// The rows have a signed-in parent in common. Calls on the child side are not compared here.
TEST_P(ReconcileWithSettingsRequested, ChoosesTheScreen)
{
    const RequestCase &c = GetParam();
    ModelHarness h;
    h.parent.session = true;
    c.setUp(h);
    AppModel &model = h.make();
    h.forgetCalls();
    // Made before the start, so the first effective reconcile already sees the request.
    model.setSettingsRequested(true);
    model.markStarted();
    model.reconcile();

    EXPECT_EQ(model.screen(), c.screen);
    EXPECT_EQ(h.parent.calls, c.parentCalls);
    EXPECT_EQ(h.agent.calls, c.agentCalls);
    EXPECT_EQ(h.settings.string(SettingsKeys::appMode), c.storedMode);
    EXPECT_EQ(h.settings.boolean(SettingsKeys::lendingActive), c.lendingActive);
    for (const QString &event : c.logEvents)
        EXPECT_EQ(h.newLogLines(event).size(), 1) << qPrintable(event);
}

// The prefix "Table" may be used again because the full suite name also contains the fixture's
// name.
INSTANTIATE_TEST_SUITE_P(Table, ReconcileWithSettingsRequested,
                         testing::Values(
                             // The child side keeps running; no login item on a restricted computer.
                             RequestCase{"PairedChild",
                                         paired,
                                         Screen::parentHome,
                                         {QStringLiteral("start")},
                                         agentRegistered,
                                         QStringLiteral("child"),
                                         false,
                                         {}},
                             RequestCase{"BorrowedLentComputerEndsBorrowing",
                                         [](ModelHarness &h) {
                                             h.enrol(true);
                                             // Lending starts on and must end off, with one
                                             // LENDING_PAUSED line. Unlike the paired child above,
                                             // this computer registers the login item and stores
                                             // "parent".
                                             h.settings.setBoolean(SettingsKeys::lendingActive, true);
                                         },
                                         Screen::parentHome,
                                         {QStringLiteral("start")},
                                         loginItemRegistered,
                                         QStringLiteral("parent"),
                                         false,
                                         {QStringLiteral("LENDING_PAUSED")}},
                             RequestCase{"SoloComputerBecomesAParentConsole",
                                         [](ModelHarness &h) { choose(h, "solo"); },
                                         Screen::parentHome,
                                         {QStringLiteral("start")},
                                         loginItemRegistered,
                                         QStringLiteral("parent"),
                                         false,
                                         {}}),
                         [](const testing::TestParamInfo<RequestCase> &instance) {
                             return std::string(instance.param.name);
                         });

// The parameterised cases run under Table/Reconcile, so plain tests can use the bare name without
// sharing the fixture. With this stored mode a started model would show pairing, so welcome proves
// that nothing ran.
TEST(Reconcile, DoesNothingBeforeStarted)
{
    ModelHarness h;
    choose(h, "child");
    AppModel &model = h.make();
    h.forgetCalls();
    model.reconcile();
    EXPECT_EQ(model.screen(), Screen::welcome);
    EXPECT_TRUE(h.child.calls.isEmpty());
}

TEST(Reconcile, StartsTheChildSideOnceAndAgainAfterASuspend)
{
    ModelHarness h;
    h.enrol(true);
    h.settings.setBoolean(SettingsKeys::isPaired, true);
    h.settings.setBoolean(SettingsKeys::lendingActive, true);
    AppModel &model = h.makeStarted();
    // makeStarted() has already brought the child side up. A second reconcile with nothing changed
    // must add no call.
    model.reconcile();
    EXPECT_TRUE(h.child.calls.isEmpty()) << "started twice";

    // A parent signs in through the gate: borrowing ends, the child side pauses.
    h.parent.session = true;
    model.setSettingsRequested(true);
    model.reconcile();
    EXPECT_EQ(h.child.calls, QStringList{QStringLiteral("suspendEnforcement")});
    // Once this is false, the next reconcile that wants the child side runs the full start again,
    // as checked below.
    EXPECT_FALSE(model.childStarted());

    // Signing out resumes borrowing and starts the child side again.
    h.forgetCalls();
    h.parent.session = false;
    // The settings request is not withdrawn here. Without a session it no longer leads to the
    // parent's screen, and the whole startActive list is expected, not a shorter resume.
    model.reconcile();
    EXPECT_EQ(h.child.calls, startActive);
    EXPECT_TRUE(h.settings.boolean(SettingsKeys::lendingActive));
    EXPECT_EQ(model.screen(), Screen::child);
}

TEST(Reconcile, FollowsTheSidesThroughTheMainQueue)
{
    ModelHarness h;
    choose(h, "child");
    AppModel &model = h.makeStarted();
    ASSERT_EQ(model.screen(), Screen::pairing);

    // The pairing is confirmed: the identity arrives and the phase changes.
    paired(h);
    // The change only queues a reconcile. The screen stays at pairing until settle() runs the
    // queue, then moves to child without new start calls because the child side is already
    // running.
    h.child.setActive(true);
    EXPECT_EQ(model.screen(), Screen::pairing) << "reconciled inside the change";
    Platform::VirtualTime::settle();
    EXPECT_EQ(model.screen(), Screen::child);
    EXPECT_TRUE(h.child.calls.isEmpty()) << "the running child side was started again";
}

TEST(Reconcile, ASessionThatEndsClearsTheSettingsRequestAtOnce)
{
    ModelHarness h;
    paired(h);
    h.parent.session = true;
    AppModel &model = h.makeStarted();
    model.setSettingsRequested(true);
    model.reconcile();
    ASSERT_EQ(model.screen(), Screen::parentHome);

    // Two effects at different times: the request is cleared inside this call, while the screen
    // follows only after the queue has run.
    h.parent.setSession(false);
    EXPECT_FALSE(model.settingsRequested());
    Platform::VirtualTime::settle();
    EXPECT_EQ(model.screen(), Screen::child);
}

TEST(Reconcile, ReachingTheChildScreenClearsTheWelcomeRequest)
{
    ModelHarness h;
    paired(h);
    AppModel &model = h.makeStarted();
    // goHomeFromGate() is a coroutine, so the test waits for it to finish. The welcome request
    // then holds a paired computer on the welcome screen.
    QCoro::waitFor(model.goHomeFromGate());
    ASSERT_EQ(model.screen(), Screen::welcome);
    ASSERT_TRUE(model.welcomeRequested());

    // The model's own method, not the helper above that only writes the setting. The screen
    // changes before it returns, so no settle() is needed.
    model.choose(AppMode::child);
    EXPECT_EQ(model.screen(), Screen::child);
    EXPECT_FALSE(model.welcomeRequested());
}

} // namespace

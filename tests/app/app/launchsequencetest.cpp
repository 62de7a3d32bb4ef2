/*
 * Drives the application's launch inside the test process, over fakes and a virtual clock, and
 * checks whether a start runs, gives way to another instance or does a command-line job.
 * LaunchHarness builds the model, the delegate and the sequence when a launch starts, so settings,
 * fakes and the keychain read have to be prepared before that. Afterwards the tests read the exit
 * code, the log lines, the messages sent and the calls the fakes recorded. To look at a launch
 * that still waits, a test keeps its task, advances the clock and then collects the outcome.
 */
#include "app/shell/modelharness.h"

#include "App/childshellhooksadapter.h"
#include "App/startupkeychain.h"
#include "App/wire.h"
#include "Ports/mirukstage.h"
#include "Shell/appdelegate.h"
#include "Shell/commandlinejobs.h"
#include "Shell/launchsequence.h"
#include "app/shell/headlessshellview.h"

#include "Parent/parentcontroller.h"
#include "Platform/fake/fakedeviceinfo.h"
#include "Platform/fake/fakeinstancechannel.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakesecurestore.h"
#include "Platform/poweroff.h"
#include "base/buildconfig.h"
#include "base/settingskeys.h"
#include "mascot/mirukcue.h"
#include "mascot/miruktimeline.h"
#include "support/fakefamilyservice.h"
#include "support/scopedguards.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using AppRoute::Screen;
using Message = Platform::InstanceChannel::Message;

namespace {

class RecordingStage final : public MirukStage
{
public:
    // The cue is recorded before the answer, so a refused one is in the list as well.
    bool play(const MirukCue &cue) override
    {
        played.append(cue);
        return canShow;
    }
    bool reducedMotion() const override { return false; }

    // Set to false, it makes play() refuse, which is how a test gets a demo that cannot be shown.
    bool canShow = true;
    QList<MirukCue> played;
};

// A launch over the model harness, the fake instance channel and a headless
// shell; records how the process ends and what it printed.
class LaunchHarness : public ModelHarness
{
public:
    // The callbacks are stored here and called during a launch, when start() has made the
    // delegate; calling one earlier would dereference a null pointer. For the same reason they may
    // use out and err, which are constructed after jobs.
    LaunchHarness()
        : jobs({loginItems,
                updater,
                stage,
                time,
                {},
                [this](int code) { delegate().endProcess(code); },
                [this](const QString &line) { out.append(line); },
                [this](const QString &line) { err.append(line); }})
    {
    }

    // Valid once start() has run; before that there is no delegate to refer to.
    AppDelegate &delegate() { return *m_delegate; }

    // Blocks until the launch has its outcome. A keychain read that sleeps on the virtual clock
    // would hang here, since nobody could advance the clock meanwhile; such tests call start() and
    // keep the task.
    LaunchSequence::Outcome launch(const QStringList &arguments, bool byAgent = false)
    {
        return QCoro::waitFor(start(arguments, byAgent));
    }

    // Starts the launch; it may wait for the keychain.
    QCoro::Task<LaunchSequence::Outcome> start(const QStringList &arguments, bool byAgent = false)
    {
        // The order is fixed by what each step needs: the delegate refers to the model, and wire()
        // joins both to the view, the hooks, the updater and the agent before the sequence can use
        // them.
        make();
        m_delegate = std::make_unique<AppDelegate>(*model, view);
        wire({*model, *m_delegate, view, childHooks, updater, agent});
        // Connected before the sequence runs, so an end during the launch is caught too. The code
        // is recorded and the test process goes on.
        QObject::connect(m_delegate.get(), &AppDelegate::ending, m_delegate.get(),
                         [this](int code) { exitCode = code; });
        // The program name goes first because arguments are read from the second word on. A start
        // by the agent is told by its label, any other start by an empty string.
        LaunchContext context = LaunchContext::of(QStringList{QStringLiteral("carmadel")} + arguments,
                                                  byAgent ? LoginItems::agentLabel() : QString());
        // The last callback calls readKeychain where it is stored. A lambda that is a coroutine
        // finds its captures in its closure, so the member must not be replaced while a read still
        // waits.
        sequence = std::make_unique<LaunchSequence>(
            LaunchSequence::Collaborators{settings, time, time, instances, powerOff, loginItems, updater, *m_delegate,
                                          jobs, [this](const QString &line) { err.append(line); },
                                          [this] { return readKeychain(); }},
            context);
        // The task begins running when it is made, and the arguments, taken by reference, are used
        // up before this first wait. Using them after it would be an error: in start({}) the list
        // is a temporary that is gone by then.
        co_return co_await sequence->run();
    }

    // A paired child computer in its active phase.
    void managed()
    {
        enrol();
        settings.setBoolean(SettingsKeys::isPaired, true);
        child.active = true;
    }
    void parentConsole()
    {
        settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
        parent.session = true;
    }

    HeadlessShellView view;
    ChildShellHooksAdapter childHooks;
    Platform::FakeInstanceChannel instances;
    Platform::PowerOff powerOff;
    FakeUpdater updater;
    RecordingStage stage;
    // Its initialiser takes the updater and the stage, so it has to stay below them: members are
    // constructed in the order of declaration.
    CommandLineJobs jobs;
    std::unique_ptr<LaunchSequence> sequence;
    // The keychain read at start-up: at once unless a test makes it wait.
    std::function<QCoro::Task<>()> readKeychain = []() -> QCoro::Task<> { co_return; };
    // Empty as long as nothing has asked the process to end, which keeps a running process apart
    // from one that ended with 0.
    std::optional<int> exitCode;
    QStringList out;
    QStringList err;

private:
    std::unique_ptr<AppDelegate> m_delegate;
};

// One row of the launch table: the state before the start, how it is started, and what must be
// seen a second later.
struct LaunchCase
{
    const char *name;
    QStringList arguments;
    bool byAgent;
    bool otherInstance;
    // Runs after the agent and the other instance are set and before the launch, so it may
    // override either.
    std::function<void(LaunchHarness &)> setUp;
    // Seconds since "Carmadel_InteractiveModeSwitchAt"; nothing: never stamped.
    std::optional<double> stampAge;
    LaunchSequence::Outcome outcome;
    std::optional<int> exitCode;
    bool windowShown;
    // What this launch sent to the other instance, in order; an empty list means that nothing may
    // be sent.
    QList<Message> sent;
    // The expected calls without registerLoginItem, which the test takes out before it compares.
    QStringList agentCalls;
};

void nothing(LaunchHarness &)
{
}
void managed(LaunchHarness &h)
{
    h.managed();
}
void parentConsole(LaunchHarness &h)
{
    h.parentConsole();
}
// The console is chosen but no session is given, so the start ends on the sign-in screen instead
// of the parent's home.
void signInScreen(LaunchHarness &h)
{
    h.settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
}

// Renewing a registration takes two calls in this order: the old one is removed before the new one
// is made.
const QStringList reRegistered{QStringLiteral("unregisterAgent"), QStringLiteral("registerAgent")};

// Cases show by name in the test list.
void PrintTo(const LaunchCase &c, std::ostream *os)
{
    *os << c.name;
}

class Launch : public testing::TestWithParam<LaunchCase>
{};

TEST_P(Launch, EndsOrRunsAsTheRulesSay)
{
    const LaunchCase &c = GetParam();
    LaunchHarness h;
    // The agent counts as registered while no stamp says for which copy. That is why most rows
    // expect the registration to be renewed: the upkeep takes it for another copy's.
    h.agent.enabled = true;
    h.instances.otherInstance = c.otherInstance;
    c.setUp(h);
    // The age is subtracted from the present, so 10 puts the stamp ten seconds back and -10 ten
    // seconds ahead. The table opens the window for both but no longer at 15, where the background
    // start stays hidden again.
    if (c.stampAge)
        h.settings.setNumber(SettingsKeys::interactiveModeSwitchAt, h.time.now().epochSeconds() - *c.stampAge);
    const auto outcome = h.launch(c.arguments, c.byAgent);
    // Timers shorter than a second have run out after this, so an exit code that is still empty
    // was not merely delayed by one of them.
    h.time.advance(1);

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(h.exitCode, c.exitCode);
    EXPECT_EQ(h.view.windowShown(), c.windowShown);
    // What the start alone promises (the fonts are read ahead for it), the
    // rule keeps once the process runs.
    const LaunchContext context = LaunchContext::of(QStringList{QStringLiteral("carmadel")} + c.arguments,
                                                    c.byAgent ? LoginItems::agentLabel() : QString());
    // The check goes one way. For --background the context alone promises no window, yet the row
    // with a mode switch ten seconds ago shows one, because the settings have a say as well.
    if (WindowRule::opensForAnyState(context) && c.outcome == LaunchSequence::Outcome::running) {
        EXPECT_TRUE(c.windowShown);
    }
    EXPECT_EQ(h.instances.sent, c.sent);
    // The registration of an installed copy that the agent did not start
    // follows its stamp; the agent was registered for it before.
    QStringList agentCalls = h.agent.calls;
    agentCalls.removeAll(QStringLiteral("registerLoginItem"));
    EXPECT_EQ(agentCalls, c.agentCalls);
    // The comparison turns the condition into 1 or 0: a launch that runs logs its start exactly
    // once, one that ends or does a job logs none.
    EXPECT_EQ(h.newLogLines(QStringLiteral("APP_START")).size(), c.outcome == LaunchSequence::Outcome::running);
}

// Rows fill LaunchCase in the order of its fields; empty braces after the set-up mean no stamp,
// after the outcome no exit code. The first string becomes part of the test's name, so it must be
// unique and made of letters and digits. AfterModeChangeHandsOver expects three agent calls, the
// renewal and then one more removal, while the same flag on a managed computer is refused with
// code 1 before any call.
INSTANTIATE_TEST_SUITE_P(
    Table, Launch,
    testing::Values(LaunchCase{"UserStartAlone",
                               {},
                               false,
                               false,
                               parentConsole,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {},
                               reRegistered},
                    LaunchCase{"SecondUserStartGivesWay",
                               {},
                               false,
                               true,
                               parentConsole,
                               {},
                               LaunchSequence::Outcome::ending,
                               0,
                               false,
                               {Message::show},
                               reRegistered},
                    // The agent's own start skips the upkeep; the child side's start
                    // brings the registration up to date for this copy.
                    LaunchCase{"AgentStartTakesOver",
                               {},
                               true,
                               true,
                               managed,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               false,
                               {Message::handoff},
                               reRegistered},
                    LaunchCase{"AfterModeChangeHandsOver",
                               {QStringLiteral("--after-mode-change")},
                               false,
                               true,
                               nothing,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {Message::handoff},
                               reRegistered + QStringList{QStringLiteral("unregisterAgent")}},
                    LaunchCase{"AfterModeChangeRefusedOnAManagedComputer",
                               {QStringLiteral("--after-mode-change")},
                               false,
                               false,
                               managed,
                               {},
                               LaunchSequence::Outcome::ending,
                               1,
                               false,
                               {},
                               {}},
                    LaunchCase{"UnregisterRefusedOnAManagedComputer",
                               {QStringLiteral("--unregister-agent")},
                               false,
                               false,
                               managed,
                               {},
                               LaunchSequence::Outcome::ending,
                               1,
                               false,
                               {},
                               {}},
                    LaunchCase{"UnregisterAgentJob",
                               {QStringLiteral("--unregister-agent"), QStringLiteral("--miruk-demo")},
                               false,
                               false,
                               nothing,
                               {},
                               LaunchSequence::Outcome::job,
                               0,
                               false,
                               {},
                               {QStringLiteral("unregisterAgent"), QStringLiteral("unregisterLoginItem")}},
                    LaunchCase{"Background",
                               {QStringLiteral("--background")},
                               false,
                               false,
                               nothing,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               false,
                               {},
                               reRegistered},
                    LaunchCase{"BackgroundRightAfterAModeSwitch",
                               {QStringLiteral("--background")},
                               false,
                               false,
                               nothing,
                               10.0,
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {},
                               reRegistered},
                    LaunchCase{"BackgroundWithTheSwitchStampAhead",
                               {QStringLiteral("--background")},
                               false,
                               false,
                               nothing,
                               -10.0,
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {},
                               reRegistered},
                    LaunchCase{"BackgroundFifteenSecondsAfterTheSwitch",
                               {QStringLiteral("--background")},
                               false,
                               false,
                               nothing,
                               15.0,
                               LaunchSequence::Outcome::running,
                               {},
                               false,
                               {},
                               reRegistered},
                    LaunchCase{"AgentStartOnAManagedComputer",
                               {},
                               true,
                               false,
                               managed,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               false,
                               {},
                               reRegistered},
                    LaunchCase{"AgentStartOnAParentConsole",
                               {},
                               true,
                               false,
                               parentConsole,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {},
                               {}},
                    LaunchCase{"LoginItemOnTheParentHome",
                               {LaunchContext::loginItemFlag()},
                               false,
                               false,
                               parentConsole,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               false,
                               {},
                               reRegistered},
                    LaunchCase{"LoginItemOnTheSignInScreen",
                               {LaunchContext::loginItemFlag()},
                               false,
                               false,
                               signInScreen,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {},
                               reRegistered},
                    LaunchCase{"RestoreAgentIgnoredWhenTheAgentStarted",
                               {QStringLiteral("--restore-agent")},
                               true,
                               false,
                               parentConsole,
                               {},
                               LaunchSequence::Outcome::running,
                               {},
                               true,
                               {},
                               {}}),
    [](const testing::TestParamInfo<LaunchCase> &instance) { return std::string(instance.param.name); });

// The stamp in the settings decides: if it matches this copy nothing is done, otherwise a
// registered agent is renewed. An agent that is not registered is left alone, unless
// --restore-agent asks for it.
TEST(LaunchAgentUpkeep, RegistersAgainOnlyForAnotherCopyOrByForce)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        bool enabled;
        bool stampCurrent;
        QStringList calls;
    };
    const Case cases[] = {
        {"same copy", {}, true, true, {}},
        {"another copy or build", {}, true, false, reRegistered},
        {"not registered", {}, false, false, {}},
        {"forced", {QStringLiteral("--restore-agent")}, true, true, reRegistered},
        {"forced from nothing", {QStringLiteral("--restore-agent")}, false, false, reRegistered},
    };
    for (const Case &c : cases) {
        LaunchHarness h;
        h.agent.enabled = c.enabled;
        h.parentConsole();
        // With launch at login switched off, the login item is unregistered during the start. That
        // call is taken out below, because this test is about the agent alone.
        h.settings.setBoolean(SettingsKeys::parentLaunchAtLogin, false);
        // The current stamp is asked of the login items themselves, so it matches whatever copy
        // the harness pretends to be. Left unset, it stands for another copy.
        if (c.stampCurrent)
            h.settings.setString(SettingsKeys::agentRegisteredStamp, h.loginItems.stamp());
        h.launch(c.arguments);
        QStringList calls = h.agent.calls;
        calls.removeAll(QStringLiteral("unregisterLoginItem"));
        EXPECT_EQ(calls, c.calls) << c.name;
        // The state is read after the launch, so an agent that was registered by force is checked
        // too. The row that stays unregistered has no stamp to compare.
        if (h.agent.enabled) {
            EXPECT_EQ(h.settings.string(SettingsKeys::agentRegisteredStamp), QStringLiteral("/opt/carmadel#1.0.0#1"))
                << c.name;
        }
    }
}

TEST(InstanceHandshake, AUserStartedInstanceGivesWayToTheAgentWithItsWindow)
{
    for (const bool windowShown : {false, true}) {
        LaunchHarness h;
        h.parentConsole();
        // A background start leaves the window closed, so each round decides for itself whether
        // one is open when the hand-off arrives.
        h.launch({QStringLiteral("--background")});
        if (windowShown)
            h.delegate().showWindow();
        h.instances.deliver(Message::handoff);
        // The new instance is asked to show its window only if this one had its own open;
        // otherwise the change passes without a window appearing.
        EXPECT_EQ(h.instances.showAnswers, windowShown ? 1 : 0);
        if (windowShown) {
            // With an open window the end is put off for a moment. Ending at once could lose the
            // answer, and the window would vanish without the new instance opening its own.
            EXPECT_EQ(h.exitCode, std::nullopt) << "the show was not given time to arrive";
            h.time.advance(0.15);
        }
        EXPECT_EQ(h.exitCode, 0);
        // The quit has to be authorised, the child side stopped and the exit logged once, just as
        // for an end that a parent allowed.
        EXPECT_TRUE(h.model->authorizedQuit());
        EXPECT_TRUE(h.child.calls.contains(QStringLiteral("stop")));
        EXPECT_EQ(h.newLogLines(QStringLiteral("APP_EXIT")).size(), 1);
    }
}

TEST(InstanceHandshake, AnAgentStartedInstanceIgnoresAHandOffAndAShowOpensTheWindow)
{
    LaunchHarness h;
    h.managed();
    h.launch({}, true);
    // The service manager's own instance must not give way: the message leaves it running, with no
    // exit code.
    h.instances.deliver(Message::handoff);
    EXPECT_EQ(h.exitCode, std::nullopt);
    // The window has to be closed here, or the next message would prove nothing by leaving it
    // open.
    ASSERT_FALSE(h.view.windowShown());
    h.instances.deliver(Message::show);
    EXPECT_TRUE(h.view.windowShown());
    EXPECT_TRUE(h.sequence->showRequested());
}

TEST(PowerOff, LetsAManagedComputerQuit)
{
    LaunchHarness h;
    h.managed();
    h.launch({}, true);
    // A managed computer refuses to quit in its normal state. This is the starting point that the
    // announcement changes and its withdrawal must bring back.
    ASSERT_FALSE(h.delegate().requestQuit());
    // The announcement alone ends nothing: it marks the system as shutting down, and the exit code
    // stays empty until something really ends the process.
    Q_EMIT h.powerOff.announced();
    EXPECT_TRUE(h.delegate().systemShuttingDown());
    EXPECT_EQ(h.exitCode, std::nullopt);
    Q_EMIT h.powerOff.withdrawn();
    EXPECT_FALSE(h.delegate().requestQuit());

    // A signal from outside ends the process too (the service manager starts
    // it again), and the log tells it apart from a power-off.
    const QString kill = QStringLiteral("tín hiệu SIGTERM từ tiến trình 4242 (/usr/bin/kill), uid 1000");
    // The same signal comes in both rounds, once by itself and once after a power-off was
    // announced. Each ends with code 0, so the log line is what tells them apart.
    for (const bool poweringOff : {false, true}) {
        LaunchHarness signalled;
        signalled.managed();
        signalled.launch({}, true);
        if (poweringOff)
            Q_EMIT signalled.powerOff.announced();
        Q_EMIT signalled.powerOff.terminationRequested(kill);
        EXPECT_EQ(signalled.exitCode, 0);
        const QStringList exits = signalled.newLogLines(QStringLiteral("APP_EXIT"));
        // Exactly one line must exist before the first is read, since taking the first element of
        // an empty list is undefined.
        ASSERT_EQ(exits.size(), 1);
        // An announced power-off wins over the signal: the line then ends with the wording for an
        // allowed exit. Without it, the line carries the description of the signal and its sender.
        EXPECT_TRUE(exits.constFirst().endsWith(poweringOff ? QStringLiteral(" thoát hẳn (ba mẹ cho phép hoặc tắt máy)")
                                                            : QStringLiteral(" bị dừng từ bên ngoài: ") + kill))
            << qPrintable(exits.constFirst());
    }
}

// A keychain that does not answer (a prompt nobody sees) or a command-line
// job that runs on: a termination ends the process at once, and the launch
// goes no further. The model started before the keychain was read: the
// child side never waits for it.
TEST(PowerOff, ATerminationEndsTheProcessWhileTheKeychainOrAJobWaits)
{
    LaunchHarness waiting;
    waiting.managed();
    // The read sleeps for 60 virtual seconds, which stands for a prompt that nobody answers. It
    // refers to the harness, so the harness has to outlive the task.
    waiting.readKeychain = [&waiting]() -> QCoro::Task<> { co_await waiting.time.sleep(60); };
    // The call returns at the sleep, with the launch half done; the task is kept so that the
    // outcome can be collected later.
    QCoro::Task<LaunchSequence::Outcome> launching = waiting.start({}, true);
    Q_EMIT waiting.powerOff.terminationRequested(QStringLiteral("tín hiệu SIGTERM"));
    EXPECT_EQ(waiting.exitCode, 0);
    EXPECT_EQ(waiting.newLogLines(QStringLiteral("APP_EXIT")).size(), 1);
    // The read is now allowed to finish. The launch wakes up, finds that the process has ended and
    // answers ending instead of carrying on.
    waiting.time.advance(60);
    EXPECT_EQ(QCoro::waitFor(std::move(launching)), LaunchSequence::Outcome::ending);
    // The start was logged and the model started before the read began, so both are seen although
    // the launch never completed.
    EXPECT_EQ(waiting.newLogLines(QStringLiteral("APP_START")).size(), 1);
    EXPECT_TRUE(waiting.model->started());
    // The child side must not hear of a keychain read that came back after the end.
    EXPECT_FALSE(waiting.child.calls.contains(QStringLiteral("keychainRead")));

    LaunchHarness job;
    job.managed();
    // A job's launch returns while the demo is still playing. Its own end would come with the
    // timeline, and since the clock is not advanced here, the exit code can come from the signal
    // alone.
    ASSERT_EQ(job.launch({QStringLiteral("--miruk-demo"), QStringLiteral("1")}), LaunchSequence::Outcome::job);
    Q_EMIT job.powerOff.terminationRequested(QStringLiteral("tín hiệu SIGTERM"));
    EXPECT_EQ(job.exitCode, 0);
    EXPECT_EQ(job.newLogLines(QStringLiteral("APP_EXIT")).size(), 1);
}

TEST(LaunchSequence, StartsTheModelTheMenusAndThePeriodicChecks)
{
    LaunchHarness h;
    h.parentConsole();
    h.launch({});
    EXPECT_TRUE(h.model->started());
    EXPECT_EQ(h.model->screen(), Screen::parentHome);
    EXPECT_GT(h.view.statusRefreshes(), 0) << "the status item follows the routing";
    // The updater's upkeep waits until the event loop turns.
    EXPECT_TRUE(h.updater.calls.isEmpty());
    // Delivers the calls waiting in the queue without running an event loop.
    QCoreApplication::sendPostedEvents();
    // The order counts: an install that was interrupted is finished before the checks for new
    // versions begin.
    EXPECT_EQ(h.updater.calls,
              (QStringList{QStringLiteral("finishInterruptedInstall"), QStringLiteral("startPeriodicChecks")}));
    // When the updater is about to quit, the quit is authorised beforehand, so that the rule that
    // refuses to quit on a managed computer cannot stop an update.
    Q_EMIT h.updater.aboutToQuit();
    EXPECT_TRUE(h.model->authorizedQuit());
}

TEST(LaunchSequence, SaysInTheLogWhenTheBuildHasNoServiceAddress)
{
    if (!BuildConfig::devBuild)
        GTEST_SKIP() << "only a dev build reads the address from the environment";
    // Names under .invalid are reserved and never resolve, so that address counts as none and
    // gives one log line. The local address counts as a service even though the test has nothing
    // listening there, and gives none.
    for (const auto &[address, lines] :
         {std::pair{"https://family.carmadel.invalid/", 1}, {"http://127.0.0.1:9/", 0}}) {
        // Stands before the harness, so the variable is already set when the launch looks at the
        // address.
        const ScopedEnvironmentVariable service("CARMADEL_SERVER_URL", QByteArray(address));
        LaunchHarness h;
        h.launch({});
        const QStringList said = h.newLogLines(QStringLiteral("NO_SERVICE"));
        // The count must hold before the first line is read below; otherwise an empty list would
        // be accessed.
        ASSERT_EQ(said.size(), lines) << address;
        if (lines) {
            EXPECT_TRUE(said.first().contains(u"CARMADEL_SERVER_URL")) << said.first().toStdString();
        }
    }
}

// The application makes the model before it reads the keychain: a remembered
// parent session is there to restore only once the launch has read it, with
// the application's own read, which never prompts.
TEST(LaunchSequence, RestoresARememberedParentSessionOnceTheKeychainIsRead)
{
    // Answers for what the console fetches once its session is back; the lists are empty because
    // the test is about the session, not its contents.
    FakeFamilyService service;
    service.reply("GET", QStringLiteral("api/v1/devices"), 200, {{QStringLiteral("devices"), QJsonArray()}});
    service.reply("GET", QStringLiteral("api/v1/commands/history"), 200, {{QStringLiteral("commands"), QJsonArray()}});
    service.reply("GET", QStringLiteral("api/v1/family/extra-time"), 200, {{QStringLiteral("requests"), QJsonArray()}});
    Platform::FakeSecureStore keychain;
    keychain.setStored(SettingsKeys::accessTokenAccount, QStringLiteral("a0"));
    keychain.setStored(SettingsKeys::refreshTokenAccount, QStringLiteral("r0"));
    Platform::FakeNotifier notifier;
    Platform::FakeDeviceInfo deviceInfo;
    // Declared after the service, the keychain and the fakes the console refers to. Locals are
    // destroyed in reverse order, so the harness goes first and takes the console with it while
    // they still exist.
    LaunchHarness h;
    h.settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
    h.settings.setBoolean(SettingsKeys::rememberSession, true);
    h.settings.setString(SettingsKeys::parentFamilyName, QStringLiteral("Tran"));
    auto console = std::make_unique<ParentController>(
        ParentCollaborators{h.settings, keychain, h.time, h.time, notifier, deviceInfo, service.baseUrl(), {}});
    // Taken before the pointer is moved. Moving it hands over ownership and leaves the console
    // where it is, so the reference holds as long as the harness keeps the console.
    const ParentController &parent = *console;
    // Has to be in place before the launch, since that is when the model is made.
    h.console = std::move(console);
    // Replaces the default read, which loads nothing; without this line the stored tokens would
    // not be found.
    h.readKeychain = [&keychain] { return StartupKeychain::read(keychain); };

    EXPECT_EQ(h.launch({}), LaunchSequence::Outcome::running);

    EXPECT_TRUE(parent.hasSession());
    EXPECT_EQ(parent.familyName(), QStringLiteral("Tran"));
    EXPECT_EQ(h.model->screen(), Screen::parentHome);
    // The refresh token must survive the launch unchanged, or the next start would have no session
    // to restore.
    EXPECT_EQ(keychain.stored(SettingsKeys::refreshTokenAccount), QStringLiteral("r0"));
    EXPECT_EQ(keychain.promptingLoads(), 0);
}

// The model starts while the keychain is read: a parent's own computer that
// was lent stays out of lending until the read tells whether the keychain
// holds the parent's session.
TEST(LaunchSequence, ALentComputerIsNotLentAgainBeforeTheKeychainIsRead)
{
    LaunchHarness h;
    h.enrol(true);
    // The session appears a second into the launch, as if it had just been found in the keychain.
    // Until then the model has to manage without knowing.
    h.readKeychain = [&h]() -> QCoro::Task<> {
        co_await h.time.sleep(1);
        h.parent.session = true;
    };
    QCoro::Task<LaunchSequence::Outcome> launching = h.start({});
    EXPECT_FALSE(h.settings.boolean(SettingsKeys::lendingActive));
    h.time.advance(1);
    EXPECT_EQ(QCoro::waitFor(std::move(launching)), LaunchSequence::Outcome::running);
    EXPECT_FALSE(h.settings.boolean(SettingsKeys::lendingActive));
    // Looking at the setting before and after could miss a lending that began and ended in
    // between; the recorded calls would show it.
    EXPECT_FALSE(h.child.calls.contains(QStringLiteral("enterActive")));
    EXPECT_EQ(h.model->screen(), Screen::parentHome);

    // Without a session in the keychain it is lent again once it was read.
    LaunchHarness unattended;
    unattended.enrol(true);
    EXPECT_EQ(unattended.launch({}), LaunchSequence::Outcome::running);
    EXPECT_TRUE(unattended.settings.boolean(SettingsKeys::lendingActive));
}

// The window opens while the keychain is read when nothing the keychain
// holds can change its first screen; a remembered parent session or a lent
// computer keeps it closed until the read has routed.
TEST(LaunchSequence, OpensTheWindowWhileTheKeychainIsReadUnlessItCanChangeTheScreen)
{
    // The window is looked at twice, once with the read still waiting and once after it, and the
    // screen at the end.
    struct Case
    {
        const char *name;
        std::function<void(LaunchHarness &)> setUp;
        bool shownWhileReading;
        Screen screen;
    };
    // A lent computer stays closed because a session would turn its child screen into the parent's
    // home. A plain child computer shows its screen either way, and without a remembered session
    // the console can only begin with the sign-in. The empty set-up relies on the harness
    // remembering a session by default.
    const Case cases[] = {
        {"a first start", [](LaunchHarness &h) { h.parent.remembers = false; }, true, Screen::welcome},
        {"a remembered session", [](LaunchHarness &) {}, false, Screen::parentHome},
        {"the parent chose the console",
         [](LaunchHarness &h) {
             h.parent.remembers = false;
             h.settings.setString(SettingsKeys::appMode, QStringLiteral("parent"));
         },
         true, Screen::login},
        {"a child computer", [](LaunchHarness &h) { h.managed(); }, true, Screen::child},
        {"a lent computer",
         [](LaunchHarness &h) {
             h.parent.remembers = false;
             h.enrol(true);
         },
         false, Screen::child},
    };
    for (const Case &c : cases) {
        LaunchHarness h;
        c.setUp(h);
        // The keychain holds a session exactly when one is remembered.
        h.readKeychain = [&h]() -> QCoro::Task<> {
            co_await h.time.sleep(1);
            h.parent.session = h.parent.remembers;
        };
        // These are a user's starts, so the window has to open in every case; what differs is
        // whether it waits for the read.
        QCoro::Task<LaunchSequence::Outcome> launching = h.start({});
        EXPECT_EQ(h.view.windowShown(), c.shownWhileReading) << c.name;
        h.time.advance(1);
        EXPECT_EQ(QCoro::waitFor(std::move(launching)), LaunchSequence::Outcome::running) << c.name;
        EXPECT_TRUE(h.view.windowShown()) << c.name;
        EXPECT_EQ(h.model->screen(), c.screen) << c.name;
    }
}

TEST(CommandLineJobs, Parse)
{
    using J = CommandLineJobs;
    const QString dev = QStringLiteral("com.carmadel.mac.dev");
    struct Case
    {
        const char *name;
        QStringList arguments;
        // The job depends on the bundle as well: the same snapshot arguments give a job for the
        // dev identifier and none for the release one.
        QString bundle;
        std::optional<J::Job> job;
    };
    // Puts the program name in front, since parsing skips the first word; the last row leaves it
    // out on purpose.
    const auto args = [](std::initializer_list<const char *> list) {
        QStringList result{QStringLiteral("carmadel")};
        for (const char *a : list)
            result.append(QString::fromUtf8(a));
        return result;
    };
    // Verifying needs four words after its flag, and they are counted rather than recognised:
    // after a, 1 and h, the word --miruk-demo is taken as the size and gives -1. Demo minutes lie
    // between 0 and 120, with 5 for a missing or unreadable number. 2000000000 fits a 32-bit
    // integer and is cut to 120, while 99999999999 does not fit, counts as unreadable and gives 5.
    const Case cases[] = {
        {"none", args({"--background"}), dev, std::nullopt},
        {"unregister wins", args({"--miruk-demo", "1", "--unregister-agent"}), dev, J::UnregisterAgent{}},
        {"snapshots", args({"--render-ui-snapshots", "/tmp/s"}), dev, J::RenderSnapshots{QStringLiteral("/tmp/s")}},
        {"snapshots without folder", args({"--render-ui-snapshots"}), dev, std::nullopt},
        {"snapshots in a release bundle", args({"--render-ui-snapshots", "/tmp/s"}), QStringLiteral("com.carmadel.mac"),
         std::nullopt},
        {"verify", args({"--verify-update-dmg", "a.pkg", "1.2.0", "abc", "42"}), dev,
         J::VerifyUpdate{QStringLiteral("a.pkg"), QStringLiteral("1.2.0"), QStringLiteral("abc"), 42}},
        {"verify with a size that is not a number", args({"--verify-update-dmg", "a", "1", "h", "x"}), dev,
         J::VerifyUpdate{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("h"), -1}},
        {"verify short of arguments falls through", args({"--verify-update-dmg", "a", "1", "h", "--miruk-demo"}), dev,
         J::VerifyUpdate{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("h"), -1}},
        {"verify with three arguments", args({"--verify-update-dmg", "a", "1", "h"}), dev, std::nullopt},
        {"install", args({"--install-update-dmg", "a", "2.0"}), dev,
         J::InstallUpdate{QStringLiteral("a"), QStringLiteral("2.0")}},
        {"install with one argument", args({"--install-update-dmg", "a"}), dev, std::nullopt},
        {"demo without minutes", args({"--miruk-demo"}), dev, J::MirukDemo{5}},
        {"demo with a word", args({"--miruk-demo", "soon"}), dev, J::MirukDemo{5}},
        {"demo", args({"--miruk-demo", "1"}), dev, J::MirukDemo{1}},
        {"demo clamped high", args({"--miruk-demo", "99999999999"}), dev, J::MirukDemo{5}},
        {"demo clamped", args({"--miruk-demo", "2000000000"}), dev, J::MirukDemo{120}},
        {"demo negative", args({"--miruk-demo", "-3"}), dev, J::MirukDemo{0}},
        {"the program name is no flag", {QStringLiteral("--miruk-demo")}, dev, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(J::parse(c.arguments, c.bundle), c.job) << c.name;
}

TEST(CommandLineJobs, MirukDemoEndsHalfASecondAfterItsTimeline)
{
    LaunchHarness h;
    h.launch({QStringLiteral("--miruk-demo"), QStringLiteral("1")});
    ASSERT_EQ(h.stage.played.size(), 1);
    // The expected length is worked out from the recorded cue, so the test keeps up when the
    // timeline changes.
    const MirukTimeline timeline(h.stage.played[0].sequence, false);
    EXPECT_EQ(h.stage.played[0].milestone, 1);
    // The total is in milliseconds and the clock in seconds. With a timeline of 2000 ms this stops
    // at 2.49 s, just before the end at 2.5 s, and the next step of 0.02 s passes it.
    h.time.advance(double(timeline.totalMs) / 1000.0 + 0.49);
    EXPECT_EQ(h.exitCode, std::nullopt);
    h.time.advance(0.02);
    EXPECT_EQ(h.exitCode, 0);
    // A job takes the place of the normal start, so the model is left unstarted.
    EXPECT_FALSE(h.model->started());

    LaunchHarness refused;
    // A stage that refuses the cue leaves nothing to wait for: the job ends with code 1 without
    // the clock being advanced, and reports on standard error.
    refused.stage.canShow = false;
    refused.launch({QStringLiteral("--miruk-demo")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, QStringList{QStringLiteral("Không hiện được Miruk\n")});
}

TEST(CommandLineJobs, UpdateJobsReportOnStandardOutput)
{
    struct Case
    {
        QStringList arguments;
        // Empty means that the fake updater succeeds; a text is the reason it gives, which has to
        // appear in the printed line.
        Updater::Failure failure;
        QStringList out;
        std::optional<int> exitCode;
    };
    const QStringList verify{QStringLiteral("--verify-update-dmg"), QStringLiteral("p"), QStringLiteral("2.0.0"),
                             QStringLiteral("h"), QStringLiteral("7")};
    const QStringList install{QStringLiteral("--install-update-dmg"), QStringLiteral("p"), QStringLiteral("2.0.0")};
    // The two jobs differ on success: verifying ends with 0 by itself, installing prints its start
    // line and leaves the exit code empty. A failure ends either with 1.
    const Case cases[] = {
        {verify, std::nullopt, {QStringLiteral("UPDATE_VERIFY_OK")}, 0},
        {verify, QStringLiteral("bad"), {QStringLiteral("UPDATE_VERIFY_FAIL: bad")}, 1},
        // On success the updater itself ends the process.
        {install, std::nullopt, {QStringLiteral("UPDATE_TEST_START 1.0.0 -> 2.0.0")}, std::nullopt},
        {install,
         QStringLiteral("only newer versions can be installed"),
         {QStringLiteral("UPDATE_TEST_FAIL: only newer versions can be installed")},
         1},
    };
    for (const Case &c : cases) {
        LaunchHarness h;
        h.updater.failure = c.failure;
        EXPECT_EQ(h.launch(c.arguments), LaunchSequence::Outcome::job);
        // The outcome says that a job was begun, not that it has reported, so pending work gets
        // its turn before the output is compared.
        Platform::VirtualTime::settle();
        EXPECT_EQ(h.out, c.out);
        EXPECT_EQ(h.exitCode, c.exitCode);
    }
}

} // namespace

// A paired child computer whose keyring is locked (autologin, fingerprint
// login, a prompt the child cancels), through the whole child agent and the
// shell around it: its adapter, the application model, the quit rule and the
// launch sequence.
#include "shellfakes.h"

#include "../child/childharness.h"

#include "Child/keychainwaiter.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"
#include "Shell/childcontrollerside.h"
#include "Shell/commandlinejobs.h"
#include "Shell/launchsequence.h"
#include "Shell/loginitems.h"
#include "Shell/mirukstage.h"
#include "Shell/shellview.h"

#include "Platform/fake/fakeinstancechannel.h"
#include "Platform/poweroff.h"
#include "base/settingskeys.h"

#include <gtest/gtest.h>

namespace {

class NoStage final : public MirukStage
{
public:
    bool play(const MirukCue &) override { return false; }
    bool reducedMotion() const override { return true; }
};

class LockedKeyring : public testing::Test
{
protected:
    LockedKeyring()
    {
        child.storePairing();
        ChildState locked;
        locked.manualLock = true;
        ChildStateStore(child.settings, child.paths).save(locked);
        child.workspace.launch(limitedApp());
        child.workspace.setIgnoresQuit(4242, true);
        child.secureStore.setUnavailable(true);
        side = std::make_unique<ChildControllerSide>(child.make(), child.settings);
    }

    // The start of the application with these arguments: the model, the
    // delegate and the launch sequence.
    LaunchSequence::Outcome launch(const QStringList &arguments)
    {
        model = std::make_unique<AppModel>(
            AppModel::Collaborators{child.settings, child.time, child.time, *side, parent, loginItems});
        delegate = std::make_unique<AppDelegate>(*model, view);
        QObject::connect(delegate.get(), &AppDelegate::ending, delegate.get(), [this](int code) { exitCode = code; });
        sequence = std::make_unique<LaunchSequence>(
            LaunchSequence::Collaborators{
                child.settings, child.time, child.time, instances, powerOff, loginItems, updater, *delegate, jobs,
                [this](const QString &line) { errors.append(line); },
                [this]() -> QCoro::Task<> {
                    const QStringList accounts{SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount};
                    co_await child.secureStore.load(accounts, Platform::SecureStore::Prompt::never);
                }},
            LaunchContext::of(QStringList{QStringLiteral("carmadel")} + arguments, QString()));
        return QCoro::waitFor(sequence->run());
    }

    ChildHarness child;
    std::unique_ptr<ChildControllerSide> side;
    Platform::FakeLaunchAgent agent;
    LoginItems loginItems{agent, child.settings, RunningCopy{QStringLiteral("/opt/carmadel"), true},
                          QStringLiteral("1.0.0"), QStringLiteral("100")};
    FakeParentSide parent;
    HeadlessShellView view;
    Platform::FakeInstanceChannel instances;
    Platform::PowerOff powerOff;
    FakeUpdater updater;
    NoStage stage;
    CommandLineJobs jobs{{loginItems, updater, stage, child.time, {}, [this](int code) { delegate->endProcess(code); },
                          [](const QString &) {}, [this](const QString &line) { errors.append(line); }}};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<LaunchSequence> sequence;
    std::optional<int> exitCode;
    QStringList errors;
};

} // namespace

// The stored pairing makes a managed computer: its agent stays.
TEST_F(LockedKeyring, TheAgentCannotBeUnregistered)
{
    EXPECT_EQ(launch({QStringLiteral("--unregister-agent")}), LaunchSequence::Outcome::ending);
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(agent.calls.contains(QStringLiteral("unregisterAgent")));
}

TEST_F(LockedKeyring, TheComputerStaysManagedEnforcesOfflineAndConnectsOnceItOpens)
{
    ASSERT_EQ(launch({}), LaunchSequence::Outcome::running);
    ChildController &agentSide = *child.controller;
    EXPECT_TRUE(model->isManagedDevice());
    EXPECT_EQ(model->screen(), AppRoute::Screen::child);
    EXPECT_EQ(agentSide.phase(), ChildController::Phase::active);
    EXPECT_TRUE(agentSide.enforcing());
    EXPECT_FALSE(agentSide.hasCredentials());

    // The stored manual lock closes the running limited app at once, and
    // terminates it when it ignores the request.
    EXPECT_EQ(child.workspace.quitRequests(), QList<qint64>{4242});
    child.time.advance(AppCloser::quitGrace);
    EXPECT_FALSE(child.workspace.isRunning(4242));

    // Quitting is refused and nothing asks for a pairing code.
    EXPECT_FALSE(delegate->requestQuit());
    EXPECT_EQ(exitCode, std::nullopt);
    EXPECT_EQ(model->gate(), GateIntent::quit);
    child.settle();
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/pair/request")).isEmpty());
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/heartbeat")).isEmpty());

    // The keyring opens: the agent connects with the identity it has.
    child.secureStore.setUnavailable(false);
    child.time.advance(KeychainWaiter::pauseBefore(1));
    const QList<RecordedRequest> heartbeats = child.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 1);
    EXPECT_EQ(heartbeats.first().header("Authorization"), QByteArray("Device dev_mac_test:secret_1"));
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/pair/request")).isEmpty());
    EXPECT_TRUE(agentSide.hasCredentials());
    EXPECT_EQ(agentSide.phase(), ChildController::Phase::active);
    child.settle();
}

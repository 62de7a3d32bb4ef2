// A paired child computer whose keyring is locked (autologin, fingerprint
// login, a prompt the child cancels), through the whole child agent and the
// shell around it: its adapter, the application model, the quit rule and the
// launch sequence.
#include "shellfakes.h"

#include "../child/childharness.h"

#include "App/childcontrollerside.h"
#include "Child/keychainwaiter.h"
#include "Ports/mirukstage.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"
#include "Shell/commandlinejobs.h"
#include "Shell/launchsequence.h"
#include "Shell/loginitems.h"
#include "app/shell/headlessshellview.h"

#include "Platform/fake/fakeinstancechannel.h"
#include "Platform/poweroff.h"
#include "base/settingskeys.h"

#include <QTest>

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

    // Limits hold offline: the stored manual lock closes the running limited
    // app at once and terminates it when it ignores the request; quitting is
    // refused; the pairing stays.
    void expectManagedAndEnforcing()
    {
        ChildController &agentSide = *child.controller;
        EXPECT_TRUE(model->isManagedDevice());
        EXPECT_EQ(model->screen(), AppRoute::Screen::child);
        EXPECT_EQ(agentSide.phase(), ChildController::Phase::active);
        EXPECT_TRUE(agentSide.enforcing());
        EXPECT_FALSE(agentSide.hasCredentials());
        EXPECT_EQ(child.workspace.quitRequests(), QList<qint64>{4242});
        child.time.advance(AppCloser::quitGrace);
        EXPECT_FALSE(child.workspace.isRunning(4242));
        EXPECT_FALSE(delegate->requestQuit());
        EXPECT_EQ(exitCode, std::nullopt);
        EXPECT_EQ(model->gate(), GateIntent::quit);
        EXPECT_TRUE(child.settings.boolean(SettingsKeys::isPaired));
        EXPECT_EQ(child.settings.string(SettingsKeys::familyId), QStringLiteral("fam_1"));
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
    expectManagedAndEnforcing();
    EXPECT_EQ(agentSide.keychainNote(), ChildController::KeychainNote::locked);
    child.settle();
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/pair/request")).isEmpty());
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/heartbeat")).isEmpty());

    // The keyring is asked to open once; later reads never prompt.
    for (int attempt = 0; attempt < 4; ++attempt)
        child.time.advance(KeychainWaiter::pauseBefore(attempt));
    EXPECT_EQ(child.secureStore.promptingLoads(), 1);

    // The user unlocks the keyring: it says so, and the agent connects with
    // the identity it has, without waiting for the next read.
    child.secureStore.open();
    const QList<RecordedRequest> heartbeats = child.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 1);
    EXPECT_EQ(heartbeats.first().header("Authorization"), QByteArray("Device dev_mac_test:secret_1"));
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/pair/request")).isEmpty());
    EXPECT_TRUE(agentSide.hasCredentials());
    EXPECT_EQ(agentSide.phase(), ChildController::Phase::active);
    EXPECT_EQ(agentSide.keychainNote(), ChildController::KeychainNote::none);
    EXPECT_EQ(child.secureStore.promptingLoads(), 1);
    child.settle();
}

// The child deletes the device secret in the desktop's password manager and
// the agent restarts: the computer stays managed and enforcing, nothing is
// unpaired, and the child's screen shows a code for a parent to pair it
// again. The parent's new pairing replaces the stored identity.
TEST_F(LockedKeyring, ADeletedDeviceSecretNeverUnpairsTheComputer)
{
    const QString requestPath = QStringLiteral("api/v1/devices/pair/request");
    const QString statusPath = QStringLiteral("api/v1/devices/pair/status");
    child.service.reply("POST", requestPath, 200,
                        {{"pairingCode", "123456"}, {"sharedSecret", "pending_1"}, {"ttlSeconds", 900}});
    child.service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
    child.secureStore.setUnavailable(false);
    ASSERT_TRUE(QCoro::waitFor(child.secureStore.set(std::nullopt, SettingsKeys::deviceSecretAccount)));

    ASSERT_EQ(launch({}), LaunchSequence::Outcome::running);
    ChildController &agentSide = *child.controller;
    expectManagedAndEnforcing();
    EXPECT_EQ(agentSide.keychainNote(), ChildController::KeychainNote::pairAgain);
    child.waitForRequests(requestPath, 1);
    ASSERT_TRUE(QTest::qWaitFor([&agentSide] { return agentSide.pairingCode() == QStringLiteral("123456"); },
                                ChildHarness::waitMs));
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/heartbeat")).isEmpty());

    // An hour passes: nothing changes by itself.
    child.time.advance(3600);
    child.settle();
    EXPECT_TRUE(child.settings.boolean(SettingsKeys::isPaired));
    EXPECT_TRUE(model->isManagedDevice());

    // A parent enters the code shown: the new identity replaces the old one.
    child.service.reply("GET", statusPath, 200,
                        {{"status", "CONFIRMED"}, {"familyId", "fam_2"}, {"childId", "kid_2"}, {"childName", "Lan"}});
    child.time.advance(10);
    const QList<RecordedRequest> synced = child.waitForRequests(QStringLiteral("api/v1/devices/sync"), 1);
    EXPECT_EQ(synced.first().header("Authorization"), QByteArray("Device dev_mac_test:pending_1"));
    EXPECT_EQ(child.settings.string(SettingsKeys::familyId), QStringLiteral("fam_2"));
    EXPECT_EQ(child.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("pending_1"));
    EXPECT_TRUE(agentSide.hasCredentials());
    EXPECT_EQ(agentSide.keychainNote(), ChildController::KeychainNote::none);
    child.settle();
}

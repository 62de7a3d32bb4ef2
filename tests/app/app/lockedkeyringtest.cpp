// A paired child computer whose keyring is locked (autologin, fingerprint
// login, a prompt the child cancels), through the whole child agent and the
// shell around it: its adapter, the application model, the quit rule and the
// launch sequence.
#include "app/shell/shellfakes.h"

#include "app/agent/child/childharness.h"

#include "App/childconsoleadapter.h"
#include "Child/keychainwaiter.h"
#include "ChildViews/childstatusmodel.h"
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
#include "texts/mactext.h"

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
        child.make();
    }

    // Limits hold offline: the stored manual lock closes the running limited
    // app at once and terminates it when it ignores the request; quitting is
    // refused; the pairing stays.
    void expectManagedAndEnforcing()
    {
        ChildController &agentSide = *child.controller;
        EXPECT_TRUE(model->isManagedDevice());
        EXPECT_EQ(model->screen(), AppRoute::Screen::child);
        EXPECT_EQ(agentSide.published().phase(), ChildController::Phase::active);
        EXPECT_TRUE(agentSide.published().enforcing());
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
    // delegate and the launch sequence, which may wait for the keychain.
    QCoro::Task<LaunchSequence::Outcome> start(const QStringList &arguments)
    {
        model = std::make_unique<AppModel>(
            AppModel::Collaborators{child.settings, child.time, child.time, *child.controller, parent, loginItems});
        delegate = std::make_unique<AppDelegate>(*model, view);
        QObject::connect(delegate.get(), &AppDelegate::ending, delegate.get(), [this](int code) { exitCode = code; });
        sequence = std::make_unique<LaunchSequence>(
            LaunchSequence::Collaborators{
                child.settings, child.time, child.time, instances, powerOff, loginItems, updater, *delegate, jobs,
                [this](const QString &line) { errors.append(line); }, [this] { return readKeychain(); }},
            LaunchContext::of(QStringList{QStringLiteral("carmadel")} + arguments, QString()));
        return sequence->run();
    }
    LaunchSequence::Outcome launch(const QStringList &arguments) { return QCoro::waitFor(start(arguments)); }

    // The keychain read of the start-up: the child's accounts, at once.
    std::function<QCoro::Task<>()> readKeychain = [this]() -> QCoro::Task<> {
        const QStringList accounts{SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount};
        co_await child.secureStore.load(accounts, Platform::SecureStore::Prompt::never);
    };

    // A keychain that no one read yet, for an agent made before the start-up
    // reads one; it outlives the agent.
    Platform::FakeSecureStore unreadKeychain;
    ChildHarness child;
    Platform::FakeLaunchAgent agent;
    LoginItems loginItems{agent, child.settings, RunningCopy{QStringLiteral("/opt/carmadel"), true},
                          QStringLiteral("1.0.0"), QStringLiteral("100")};
    FakeParentSide parent;
    HeadlessShellView view;
    Platform::FakeInstanceChannel instances;
    Platform::PowerOff powerOff;
    FakeUpdater updater;
    NoStage stage;
    CommandLineJobs jobs{{loginItems,
                          updater,
                          stage,
                          child.time,
                          {},
                          [this](int code) { delegate->endProcess(code); },
                          [](const QString &) {},
                          [this](const QString &line) { errors.append(line); }}};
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
    EXPECT_EQ(agentSide.published().keychainNote(), ChildIdentity::KeychainNote::locked);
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
    EXPECT_EQ(agentSide.published().phase(), ChildController::Phase::active);
    EXPECT_EQ(agentSide.published().keychainNote(), ChildIdentity::KeychainNote::none);
    EXPECT_EQ(child.secureStore.promptingLoads(), 1);
    child.settle();
}

// A keychain that takes its time (a Secret Service on the child's own bus
// that lists many collections): the start does not wait for it. The stored
// manual lock closes the running limited app at once, and only the link to
// the service waits for the secret.
TEST_F(LockedKeyring, AKeychainThatDoesNotAnswerHoldsNoLimitBack)
{
    // The agent as the application makes it: before the keychain is read.
    unreadKeychain.setStored(SettingsKeys::deviceSecretAccount, QStringLiteral("secret_1"));
    child.controller = std::make_unique<ChildController>(
        child.collaborators(child.shell, child.miruk, child.service.baseUrl(), unreadKeychain));
    constexpr double keychainAnswersAfter = 88;
    readKeychain = [this]() -> QCoro::Task<> {
        co_await child.time.sleep(keychainAnswersAfter);
        const QStringList accounts{SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount};
        co_await unreadKeychain.load(accounts, Platform::SecureStore::Prompt::never);
    };
    const QStringList logStart = ChildHarness::logLines(QStringLiteral("APP_START"));
    QCoro::Task<LaunchSequence::Outcome> launching = start({});

    // Before any keychain read returned.
    EXPECT_EQ(unreadKeychain.loadCount(), 0);
    EXPECT_EQ(ChildHarness::logLines(QStringLiteral("APP_START")).size(), logStart.size() + 1);
    expectManagedAndEnforcing();
    child.workspace.launch(limitedApp(5151));
    Q_EMIT child.systemEvents.appLaunched(limitedApp(5151));
    EXPECT_TRUE(child.workspace.quitRequests().contains(5151));
    child.settle();
    for (const RecordedRequest &request : child.service.requests())
        ADD_FAILURE() << "asked the service before the keychain answered: " << request.path.toStdString();

    // The keychain answers at last: the agent connects with the stored
    // identity, and the launch ends.
    child.time.advance(keychainAnswersAfter);
    EXPECT_EQ(QCoro::waitFor(std::move(launching)), LaunchSequence::Outcome::running);
    const QList<RecordedRequest> heartbeats = child.waitForRequests(QStringLiteral("api/v1/devices/heartbeat"), 1);
    EXPECT_EQ(heartbeats.first().header("Authorization"), QByteArray("Device dev_mac_test:secret_1"));
    EXPECT_TRUE(child.requests(QStringLiteral("api/v1/devices/pair/request")).isEmpty());
    EXPECT_EQ(child.controller->published().keychainNote(), ChildIdentity::KeychainNote::none);
    child.settle();
}

// The child deletes the device secret in the desktop's password manager,
// restarts the agent, makes a parent account of their own and enters the
// code shown: the computer stays with its family and under its limits, says
// so, and tells its family once it reaches it again. Only its own family
// takes it back, and its stored limits hold until that family's first sync.
TEST_F(LockedKeyring, ADeletedDeviceSecretLetsNoOtherFamilyTakeTheComputer)
{
    const QString requestPath = QStringLiteral("api/v1/devices/pair/request");
    const QString statusPath = QStringLiteral("api/v1/devices/pair/status");
    const QString permissionPath = QStringLiteral("api/v1/devices/permission-check");
    const auto code = [](const char *pairingCode, const char *secret) {
        return QJsonObject{{"pairingCode", pairingCode}, {"sharedSecret", secret}, {"ttlSeconds", 900}};
    };
    const auto confirmedInto = [](const char *familyId) {
        return QJsonObject{{"status", "CONFIRMED"}, {"familyId", familyId}, {"childId", "kid"}, {"childName", "Mai"}};
    };
    child.service.reply("POST", requestPath, 200, code("123456", "pending_1"));
    child.service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
    child.service.reply("POST", permissionPath, 200);
    child.secureStore.setUnavailable(false);
    ASSERT_TRUE(QCoro::waitFor(child.secureStore.set(std::nullopt, SettingsKeys::deviceSecretAccount)));

    ASSERT_EQ(launch({}), LaunchSequence::Outcome::running);
    ChildController &agentSide = *child.controller;
    ChildConsoleAdapter console(*model, agentSide);
    expectManagedAndEnforcing();
    EXPECT_EQ(agentSide.published().keychainNote(), ChildIdentity::KeychainNote::pairAgain);
    ASSERT_TRUE(
        QTest::qWaitFor([&agentSide] { return agentSide.published().pairingCode() == QStringLiteral("123456"); },
                        ChildHarness::waitMs));

    // Another family confirms the code: refused, and a new code is shown.
    const int refusalsLogged = int(ChildHarness::logLines(QStringLiteral("PAIRING_REFUSED")).size());
    child.service.reply("GET", statusPath, 200, confirmedInto("fam_2"));
    child.service.reply("POST", requestPath, 200, code("654321", "pending_2"));
    child.time.advance(3);
    ASSERT_TRUE(
        QTest::qWaitFor([&agentSide] { return agentSide.published().pairingCode() == QStringLiteral("654321"); },
                        ChildHarness::waitMs));
    child.service.reply("GET", statusPath, 200, {{"status", "PENDING"}});
    child.settle();
    const QString refusal = MacText::t(QStringLiteral("child.pair_refused"));
    EXPECT_EQ(agentSide.published().pairingError(), refusal);
    EXPECT_TRUE(ChildStatusModel::of(console.status()).keychainNote.value_or(QString()).contains(refusal));
    const QStringList refusals = ChildHarness::logLines(QStringLiteral("PAIRING_REFUSED"));
    ASSERT_EQ(refusals.size(), refusalsLogged + 1);
    EXPECT_TRUE(refusals.last().contains(QStringLiteral("fam_2")));
    EXPECT_EQ(child.settings.string(SettingsKeys::familyId), QStringLiteral("fam_1"));
    EXPECT_EQ(child.settings.string(SettingsKeys::refusedPairingFamily), QStringLiteral("fam_2"));
    EXPECT_EQ(child.secureStore.stored(SettingsKeys::deviceSecretAccount), std::nullopt);
    EXPECT_FALSE(agentSide.hasCredentials());
    EXPECT_TRUE(agentSide.published().state().manualLock);
    EXPECT_TRUE(model->isManagedDevice());
    child.workspace.launch(limitedApp(5151));
    Q_EMIT child.systemEvents.appLaunched(limitedApp(5151));
    EXPECT_TRUE(child.workspace.quitRequests().contains(5151));

    // A parent of this computer's family enters the new code: taken back,
    // with the stored limits until the family's first sync answers.
    child.service.reply("GET", QStringLiteral("api/v1/devices/sync"),
                        FakeReply::json(200, QJsonObject{{"limitEnabled", false}}).held());
    child.service.reply("GET", statusPath, 200, confirmedInto("fam_1"));
    child.time.advance(3);
    child.waitForRequests(QStringLiteral("api/v1/devices/sync"), 1);
    EXPECT_EQ(child.secureStore.stored(SettingsKeys::deviceSecretAccount), QStringLiteral("pending_2"));
    EXPECT_TRUE(agentSide.hasCredentials());
    EXPECT_EQ(agentSide.published().keychainNote(), ChildIdentity::KeychainNote::none);
    EXPECT_TRUE(agentSide.published().state().manualLock);
    EXPECT_TRUE(agentSide.published().isLocked());
    child.workspace.launch(limitedApp(5252));
    Q_EMIT child.systemEvents.appLaunched(limitedApp(5252));
    EXPECT_TRUE(child.workspace.quitRequests().contains(5252));

    // The family hears of the refused pairing with its first report.
    const QJsonObject report = child.waitForBody(permissionPath, 0, [](const QJsonObject &) { return true; });
    EXPECT_EQ(report.value("permissions").toObject().value("isEnforcementVerified"), QJsonValue(false));
    EXPECT_EQ(child.requests(permissionPath).constFirst().header("Authorization"),
              QByteArray("Device dev_mac_test:pending_2"));

    const QJsonObject unlimited{{"limitEnabled", false}};
    child.service.reply("GET", QStringLiteral("api/v1/devices/sync"), 200, unlimited);
    ASSERT_TRUE(child.service.releaseHeld());
    ASSERT_TRUE(QTest::qWaitFor([&agentSide] { return !agentSide.published().isLocked(); }, ChildHarness::waitMs));
    while (child.service.releaseHeld()) {}
    child.settle();
    // Every report says so until a parent at the gate sends the refusal into
    // the family's history.
    EXPECT_EQ(child.settings.string(SettingsKeys::refusedPairingFamily), QStringLiteral("fam_2"));
    for (const RecordedRequest &request : child.requests(permissionPath))
        EXPECT_EQ(request.json().value("permissions").toObject().value("isEnforcementVerified"), QJsonValue(false));
    EXPECT_EQ(agentSide.published().pairingError(), std::nullopt);
}

/*
 * Drives the child screens and their models as a user would, against a fake family service that
 * records what it is asked. A test registers the service's replies, has a harness build the model,
 * clicks or calls, and then reads the recorded requests, the agent's state or the screen. Tests
 * that compare several starting points make a harness for each instead of using the fixture's.
 * Work may finish later on the event loop, so steps in between wait for a signal or let it settle.
 */
#include "app/shell/modelharness.h"
#include "screensharness.h"

#include "App/pickeragentadapter.h"
#include "ChildViews/apppickermodel.h"
#include "ChildViews/childrootview.h"
#include "ChildViews/childstatusview.h"
#include "ChildViews/onboardingview.h"
#include "ChildViews/pairingmodel.h"
#include "ChildViews/pairingview.h"
#include "ChildViews/parentgatemodel.h"
#include "Ports/gatebackend.h"
#include "UI/linkbutton.h"

#include "Platform/fake/virtualtime.h"
#include "UI/bigbutton.h"
#include "base/settingskeys.h"
#include "texts/mactext.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString verifyPath = QStringLiteral("/api/v1/devices/parent-pin/verify");
const QString resetPath = QStringLiteral("/api/v1/devices/parent-pin/reset");
const QString reportPath = QStringLiteral("/api/v1/commands/local-report");
const QString appsPath = QStringLiteral("/api/v1/devices/apps");
const QString askPath = QStringLiteral("/api/v1/devices/extra-time");

QString t(const char *key)
{
    return MacText::t(QString::fromLatin1(key));
}

ChildState manualLock()
{
    ChildState state;
    state.manualLock = true;
    return state;
}

// The child screens over the real agent and application model: what their
// actions do to the model, to the agent and at the family service.
class ChildScreensFlow : public ::testing::Test
{
protected:
    // Builds the model with its default state only if the test hasn't built one, so a test that
    // needs another state calls h.make first. Each call replaces the sheet, and a reference from
    // an earlier call is then dangling.
    ParentGateModel &gate()
    {
        if (!h.model)
            h.make();
        backend = h.gate;
        sheet = std::make_unique<ParentGateModel>(backend, GateIntent::childMenu, h.c.time);
        return *sheet;
    }
    // Types the PIN and waits for the check.
    void check(ParentGateModel &gate, const QString &pin)
    {
        gate.setPin(pin);
        QCoro::waitFor(gate.checkPin());
    }
    // Members are destroyed in reverse order: the sheet goes before the backend it was given, and
    // both before the harness they came from. Moving this one down would break that.
    ScreensHarness h;
    std::shared_ptr<GateBackendAdapter> backend;
    std::unique_ptr<ParentGateModel> sheet;
};

} // namespace

TEST_F(ChildScreensFlow, TheGateTellsTheServicesAnswersApart)
{
    struct Case
    {
        const char *name;
        int status;
        QJsonObject reply;
        // Whether a verifier for the PIN 2468 is stored here; the cases type 1234, so a stored one
        // has to say no.
        bool storedVerifier;
        QString error;
    };
    const Case cases[] = {
        {"wrong PIN", 401, {{"code", "PIN_INCORRECT"}}, false, t("gate.wrong_pin")},
        {"locked", 429, {{"code", "PIN_LOCKED"}}, false, t("gate.too_many")},
        {"offline without a verifier", 503, {}, false, t("gate.offline_no_verifier")},
        {"offline, the stored verifier says no", 503, {}, true, t("gate.wrong_pin")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A harness for each case instead of the fixture's, so that no stored verifier or canned
        // reply carries over.
        ScreensHarness local;
        if (c.storedVerifier)
            local.storePinVerifier(QStringLiteral("2468"));
        local.c.service.reply("POST", verifyPath, c.status, c.reply);
        local.make();
        ParentGateModel gateModel(local.gate, GateIntent::childMenu, local.c.time);
        gateModel.setPin(QStringLiteral("1234"));
        QCoro::waitFor(gateModel.checkPin());
        EXPECT_EQ(gateModel.error(), c.error);
        EXPECT_EQ(gateModel.step(), ParentGateModel::Step::pin);
        EXPECT_EQ(local.c.requests(verifyPath).size(), 1);
    }
}

TEST_F(ChildScreensFlow, OfflineTheStoredVerifierOpensTheGate)
{
    h.storePinVerifier(QStringLiteral("2468"));
    h.c.service.reply("POST", verifyPath, 503);
    ParentGateModel &gateModel = gate();
    // The spaces are part of the test: the gate must drop them, as verifiedPin() is expected to be
    // the bare 2468.
    check(gateModel, QStringLiteral(" 2468 "));
    EXPECT_EQ(gateModel.step(), ParentGateModel::Step::actions);
    EXPECT_EQ(gateModel.verifiedPin(), "2468");
}

TEST_F(ChildScreensFlow, AResetOpensTheGateAndACommandIsReportedWithTheNewPin)
{
    // The reset succeeds but brings no verifiers, so the PIN reported further down is the one
    // typed here.
    h.c.service.reply("POST", resetPath, 200, {{"verifiers", QJsonArray()}});
    ParentGateModel &gateModel = gate();
    gateModel.forgotPin();
    gateModel.setEmail(QStringLiteral("mum@example.com"));
    gateModel.setPassword(QStringLiteral("secret"));
    gateModel.setNewPin(QStringLiteral("5678"));
    gateModel.setConfirmNewPin(QStringLiteral("5678"));
    QCoro::waitFor(gateModel.resetPin());
    ASSERT_EQ(gateModel.step(), ParentGateModel::Step::actions);
    const QJsonObject sent = h.c.requests(resetPath).constFirst().json();
    EXPECT_EQ(sent.value("newPin"), "5678");

    EXPECT_FALSE(gateModel.hasExtraTime());
    // Picked by position: entry 1 has to be the grant of 30 minutes that the report is checked for
    // below, so a new order of the menu breaks this.
    QCoro::waitFor(gateModel.runCommand(ParentGateModel::childMenu().at(1)));
    EXPECT_EQ(gateModel.info(), t("gate.done_applied"));
    EXPECT_EQ(gateModel.historyNote(), std::nullopt);
    const QList<RecordedRequest> reports = h.c.requests(reportPath);
    ASSERT_FALSE(reports.isEmpty());
    const QJsonObject report = reports.last().json();
    EXPECT_EQ(report.value("pin"), "5678");
    EXPECT_EQ(report.value("type"), "GRANT_EXTRA_TIME");
    EXPECT_EQ(report.value("payload").toObject(), (QJsonObject{{"grantedMinutes", 30}, {"tempMinutes", 30}}));
    EXPECT_TRUE(report.value("commandId").toString().startsWith("local_"));
    // The grant runs now: the minus buttons work at the next redraw.
    h.c.controller->setUIVisible(true);
    EXPECT_TRUE(gateModel.hasExtraTime());
    h.c.controller->setUIVisible(false);
}

TEST_F(ChildScreensFlow, APickerSaveAppliesHereAndUploadsTheInventory)
{
    h.c.appCatalog.setApps({{QStringLiteral("org.example.paint"), QStringLiteral("Paint")},
                            {QStringLiteral("com.mojang.minecraftlauncher"), QStringLiteral("Minecraft")}});
    h.c.service.reply("POST", appsPath, 200);
    ChildState state;
    // Starts with nothing managed, so the single entry found at the end comes from the save. Paint
    // is in the catalog to show that the games suggestion leaves it out.
    state.managedApps = QStringList{};
    h.make(state);
    AppPickerModel picker(std::make_unique<PickerAgentAdapter>(*h.c.controller));
    // Connected before anything is started, so that a signal sent during requestSave() itself is
    // counted.
    QSignalSpy done(&picker, &AppPickerModel::done);
    picker.load();
    while (picker.apps().isEmpty())
        ASSERT_TRUE(QSignalSpy(&picker, &AppPickerModel::changed).wait(ChildHarness::waitMs));

    picker.markSuggestion(AppRestrictionPolicy::Suggestion::games);
    picker.requestSave();
    // wait() returns true only for a signal that comes after the call, so it would time out if
    // done has already fired.
    if (done.isEmpty()) {
        ASSERT_TRUE(done.wait(ChildHarness::waitMs));
    }

    EXPECT_EQ(h.c.controller->published().state().managedApps, QStringList({"com.mojang.minecraftlauncher"}));
    const QList<RecordedRequest> uploads = h.c.waitForRequests(appsPath, 1);
    EXPECT_EQ(uploads.first().method, "POST");
    // A command made here is not acknowledged to the service.
    EXPECT_TRUE(h.c.requests(QStringLiteral("/api/v1/commands/ack")).isEmpty());
}

TEST_F(ChildScreensFlow, EachOnboardingCardChoosesItsMode)
{
    for (const AppMode mode : {AppMode::child, AppMode::parent}) {
        ModelHarness model;
        AppModel &app = model.makeStarted();
        ChildHarness agent;
        ChildConsoleAdapter console(app, agent.make());
        OnboardingView view(console);
        (mode == AppMode::child ? view.childCard() : view.parentCard())->click();
        EXPECT_EQ(app.choice(), mode);
    }
}

TEST_F(ChildScreensFlow, RepublishingUpdatesInPlaceAndTheAskButtonAsksForTheCurrentMinutes)
{
    h.make(manualLock());
    ChildController &child = *h.c.controller;
    h.c.service.reply("GET", askPath, 200, {{"allowedMinutes", 20}, {"canRequest", true}});
    h.c.run(child.refreshExtraTimeInfo(true));
    ChildStatusView view(*h.console);
    BigButton *ask = view.askButton();
    ASSERT_EQ(view.shown().ask, ExtraAskRule::Show::button);
    EXPECT_EQ(ask->text(), MacText::t("child.ask_btn", {{"a", "20"}}));

    // Held back so that the state between click and answer can be seen; otherwise the request
    // could be over before the check for pending.
    h.c.service.reply("POST", askPath, FakeReply::json(200, QJsonObject()).held());
    ask->click();
    // The second click comes before the first request is answered and must not send another: the
    // count at the end has to be 1.
    ask->click();
    while (h.c.service.heldCount() == 0)
        ASSERT_TRUE(QSignalSpy(&h.c.service, &FakeFamilyService::requestReceived).wait(ChildHarness::waitMs));
    // The request on its way shows as waiting, in the same widgets.
    EXPECT_EQ(view.shown().ask, ExtraAskRule::Show::pending);
    EXPECT_EQ(view.askButton(), ask);
    h.c.service.releaseHeld();
    h.c.settle();
    const QList<RecordedRequest> posted = h.c.requests(askPath);
    // The path also serves the GET for the allowed minutes, so the requests are filtered by method
    // before counting.
    qsizetype posts = 0;
    for (const RecordedRequest &request : posted)
        if (request.method == "POST") {
            ++posts;
            EXPECT_EQ(request.json().value("minutes"), 20);
        }
    EXPECT_EQ(posts, 1);
}

TEST_F(ChildScreensFlow, ForParentsOpensTheChildMenuGateWhateverWasOpen)
{
    AppModel &app = h.make(manualLock());
    ChildStatusView view(*h.console);
    // Another gate is open first, so the click has to replace it and not merely open one.
    app.setGate(GateIntent::quit);
    view.parentsLink()->click();
    EXPECT_EQ(app.gate(), GateIntent::childMenu);
}

TEST_F(ChildScreensFlow, ThePhaseChoosesTheScreen)
{
    AppModel &app = h.make(manualLock());
    ChildController &child = *h.c.controller;
    ChildRootView root(*h.console);
    EXPECT_TRUE(qobject_cast<ChildStatusView *>(root.screen()));

    child.beginPairing();
    Platform::VirtualTime::settle();
    auto *pairing = qobject_cast<PairingView *>(root.screen());
    ASSERT_TRUE(pairing);
    // Searches the whole tree under the root: the old screen must be gone, not just hidden behind
    // the new one.
    EXPECT_EQ(root.findChildren<ChildStatusView *>().size(), 0);

    // On a managed child computer the way back does nothing.
    pairing->backLink()->click();
    EXPECT_EQ(app.choice(), AppMode::child);
    // beginPairing() may already have asked for a code, so the count is taken just before the
    // click and only has to grow.
    const int asked = h.c.service.count("POST", QStringLiteral("/api/v1/devices/pair/request"));
    pairing->newCodeButton()->click();
    h.c.settle();
    EXPECT_GT(h.c.service.count("POST", QStringLiteral("/api/v1/devices/pair/request")), asked);
}

TEST_F(ChildScreensFlow, LeavingPairingChangesTheModeOnlyOnAnUnmanagedComputer)
{
    {
        SCOPED_TRACE("no enrolment");
        ModelHarness model;
        // Stored before makeStarted(), so that the model starts out in child mode and has a choice
        // to lose.
        model.settings.setString(SettingsKeys::appMode, QStringLiteral("child"));
        AppModel &app = model.makeStarted();
        ChildHarness agent;
        ChildConsoleAdapter console(app, agent.make());
        PairingModel::leave(console);
        EXPECT_TRUE(model.child.calls.contains("forgetForModeChange"));
        EXPECT_EQ(app.choice(), std::nullopt);
    }
    {
        SCOPED_TRACE("legacy solo mode");
        ModelHarness model;
        model.settings.setString(SettingsKeys::appMode, QStringLiteral("solo"));
        model.child.solo = true;
        AppModel &app = model.makeStarted();
        ChildHarness agent;
        ChildConsoleAdapter console(app, agent.make());
        PairingModel::leave(console);
        // Leaving has no effect in solo mode: nothing is forgotten, the choice remains and no
        // message appears.
        EXPECT_FALSE(model.child.calls.contains("forgetForModeChange"));
        EXPECT_EQ(app.choice(), AppMode::solo);
        EXPECT_EQ(app.toastText(), std::nullopt);
    }
}

/*
 * Drives the child's screens as a user would, with clicks and keys, and checks the effect on the
 * app model, the fake service or the fake gate backend. Screens that need a controller get one
 * from ScreensHarness, whose fake service answers asynchronously, so those tests wait for signals
 * or settle before checking. The gate sheet tests share the GateSheet fixture instead, where a
 * virtual clock decides when the backend answers and when the sheet closes for idleness. The
 * keyboard tests walk the sheet's steps and the app picker with Tab.
 */
#include "fakegatebackend.h"
#include "screensharness.h"

#include "app/shell/modelharness.h"
#include "app/ui/keyboardwalk.h"

#include "ChildViews/childapppicker.h"
#include "ChildViews/childrootview.h"
#include "ChildViews/childstatusview.h"
#include "ChildViews/onboardingview.h"
#include "ChildViews/pairingview.h"
#include "ChildViews/parentgatesheet.h"
#include "UI/actionbutton.h"
#include "UI/linkbutton.h"
#include "UI/textlabel.h"
#include "UI/viewkit.h"

#include "UI/bigbutton.h"
#include "UI/icondisc.h"
#include "support/eventloop.h"
#include "support/scopedguards.h"
#include "texts/mactext.h"

#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString askPath = QStringLiteral("/api/v1/devices/extra-time");

ChildState manualLock()
{
    ChildState state;
    state.manualLock = true;
    return state;
}

} // namespace

TEST(OnboardingView, EachCardChoosesItsMode)
{
    // Each mode gets a fresh harness, so the choice made in the first pass cannot satisfy the
    // second.
    for (const AppMode mode : {AppMode::child, AppMode::parent}) {
        ModelHarness h;
        AppModel &app = h.makeStarted();
        OnboardingView view(app);
        (mode == AppMode::child ? view.childCard() : view.parentCard())->click();
        EXPECT_EQ(app.choice(), mode);
    }
}

TEST(OnboardingView, TheTwoCardsShowTheirIconsOnOneLine)
{
    ModelHarness h;
    AppModel &app = h.makeStarted();
    // In Chinese one card's title takes two lines and the other's one.
    ScopedLangEnvironment language{QStringLiteral("zh")};
    // Built after the language guard so that its texts are the Chinese ones.
    OnboardingView view(app);
    view.resize(1100, 750);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    drainEvents();
    // Maps each icon's origin into the view's coordinates, since positions relative to two
    // different cards could not be compared.
    const auto top = [&view](QWidget *card) { return card->findChild<IconDisc *>()->mapTo(&view, QPoint()).y(); };
    EXPECT_EQ(top(view.childCard()), top(view.parentCard()));
}

TEST(ChildStatusView, RepublishingUpdatesInPlaceAndTheAskButtonAsksForTheCurrentMinutes)
{
    ScreensHarness h;
    AppModel &app = h.make(manualLock());
    ChildController &child = *h.c.controller;
    h.c.service.reply("GET", askPath, 200, {{"allowedMinutes", 20}, {"canRequest", true}});
    h.c.run(child.refreshExtraTimeInfo(true));
    ChildStatusView view(child, app);
    BigButton *ask = view.askButton();
    ASSERT_EQ(view.shown().ask, ExtraAskRule::Show::button);
    EXPECT_EQ(ask->text(), MacText::t("child.ask_btn", {{"a", "20"}}));

    // The held reply keeps the request in flight until releaseHeld(), which leaves time to look at
    // the pending state.
    h.c.service.reply("POST", askPath, FakeReply::json(200, QJsonObject()).held());
    ask->click();
    // The second click falls while the first request is under way and must not send another; the
    // count of posts below proves it.
    ask->click();
    // Waits in a loop because a signal may announce a request other than the held one. Each wait
    // is bounded, so a request that never comes fails the test.
    while (h.c.service.heldCount() == 0)
        ASSERT_TRUE(QSignalSpy(&h.c.service, &FakeFamilyService::requestReceived).wait(ChildHarness::waitMs));
    // The request on its way shows as waiting, in the same widgets.
    EXPECT_EQ(view.shown().ask, ExtraAskRule::Show::pending);
    EXPECT_EQ(view.askButton(), ask);
    h.c.service.releaseHeld();
    h.c.settle();
    const QList<RecordedRequest> posted = h.c.requests(askPath);
    qsizetype posts = 0;
    // The earlier GET went to the same path, so only the POST requests are counted.
    for (const RecordedRequest &request : posted)
        if (request.method == "POST") {
            ++posts;
            EXPECT_EQ(request.json().value("minutes"), 20);
        }
    EXPECT_EQ(posts, 1);
}

TEST(ChildStatusView, ForParentsOpensTheChildMenuGateWhateverWasOpen)
{
    ScreensHarness h;
    AppModel &app = h.make(manualLock());
    ChildStatusView view(*h.c.controller, app);
    // Another gate is opened first, so the click has to replace it and not merely fill an empty
    // place.
    app.setGate(GateIntent::quit);
    view.parentsLink()->click();
    EXPECT_EQ(app.gate(), GateIntent::childMenu);
}

TEST(ChildRootView, ThePhaseChoosesTheScreen)
{
    ScreensHarness h;
    AppModel &app = h.make(manualLock());
    ChildController &child = *h.c.controller;
    ChildRootView root(child, app);
    EXPECT_TRUE(qobject_cast<ChildStatusView *>(root.screen()));

    child.beginPairing();
    Platform::VirtualTime::settle();
    auto *pairing = qobject_cast<PairingView *>(root.screen());
    ASSERT_TRUE(pairing);
    // The former screen must be gone from the widget tree, not just hidden behind the new one.
    EXPECT_EQ(root.findChildren<ChildStatusView *>().size(), 0);

    // On a managed child computer the way back does nothing.
    pairing->backLink()->click();
    EXPECT_EQ(app.choice(), AppMode::child);
    // Pairing may already have asked for a code, so the test compares with the count before the
    // click and not with a fixed number.
    const int asked = h.c.service.count("POST", QStringLiteral("/api/v1/devices/pair/request"));
    pairing->newCodeButton()->click();
    h.c.settle();
    EXPECT_GT(h.c.service.count("POST", QStringLiteral("/api/v1/devices/pair/request")), asked);
}

namespace {

class GateSheet : public ::testing::Test
{
protected:
    // Assigning the new sheet destroys the one before it, so a reference from an earlier call must
    // not be used after this.
    ParentGateSheet &open(GateIntent intent)
    {
        sheet = std::make_unique<ParentGateSheet>(backend, intent, time);
        sheet->show();
        return *sheet;
    }
    // Enters a PIN and moves the clock by 1, enough for an answer that the backend delays by 1 to
    // arrive.
    void verify(ParentGateSheet &gate)
    {
        gate.model().setPin(QStringLiteral("1234"));
        gate.model().checkPin();
        time.advance(1);
    }

    // The clock is declared first because the backend is built on it; destruction runs in reverse,
    // so the sheet goes before both.
    Platform::VirtualTime time;
    std::shared_ptr<FakeGateBackend> backend = std::make_shared<FakeGateBackend>(time);
    std::unique_ptr<ParentGateSheet> sheet;
};

} // namespace

TEST_F(GateSheet, ReturnInAFieldActsOnce)
{
    backend->outcome = ParentGateDecision::Gate::WrongPin{};
    backend->delay = 1;
    ParentGateSheet &gate = open(GateIntent::childMenu);
    EXPECT_FALSE(gate.continueButton()->isEnabled());
    QTest::keyClick(gate.pinField(), Qt::Key_Return);
    // The clock has not moved, so the first check is still waiting for its answer when this second
    // Return arrives.
    QTest::keyClick(gate.pinField(), Qt::Key_Return);
    time.advance(1);
    EXPECT_EQ(backend->calls, QStringList({"verify:"}));
    EXPECT_EQ(gate.pinField()->text(), "");

    gate.forgotButton()->click();
    // The email field gets an address and the other three the same digits, so the new PIN and its
    // confirmation match.
    for (QLineEdit *field : {gate.emailField(), gate.passwordField(), gate.newPinField(), gate.confirmField()})
        QTest::keyClicks(field, field == gate.emailField() ? QStringLiteral("a@b.c") : QStringLiteral("1234"));
    QTest::keyClick(gate.confirmField(), Qt::Key_Return);
    time.advance(1);
    EXPECT_EQ(backend->calls.filter("reset").size(), 1);
}

TEST_F(GateSheet, ReturnConfirmsTheQuitStep)
{
    ParentGateSheet &gate = open(GateIntent::quit);
    verify(gate);
    // The key goes to the sheet itself, not to one of its fields.
    QTest::keyClick(&gate, Qt::Key_Return);
    EXPECT_EQ(backend->calls.last(), "quit");
}

TEST_F(GateSheet, TheMenuFollowsExtraTimeAndIsDisabledWhileACommandRuns)
{
    backend->delay = 1;
    ParentGateSheet &gate = open(GateIntent::childMenu);
    verify(gate);
    const QList<BigButton *> &buttons = gate.commandButtons();
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[3]->isEnabled());
    // The button at index 3 depends on this flag, and refresh() makes the open menu take up the
    // change.
    backend->extraTime = true;
    gate.refresh();
    EXPECT_TRUE(buttons[3]->isEnabled());

    buttons[0]->click();
    EXPECT_FALSE(gate.menu()->isEnabled());
    // The first command has not been answered yet, so this click must be ignored and the run count
    // stays at one.
    buttons[1]->click();
    time.advance(1);
    EXPECT_TRUE(gate.menu()->isEnabled());
    EXPECT_EQ(backend->calls.filter("run:").size(), 1);
}

TEST(ChildAppPicker, ReturnSavesOnlyWhenSavingIsPossible)
{
    ScreensHarness h;
    ChildState state;
    state.managedApps = QStringList{QStringLiteral("org.example.notes")};
    h.make(state);
    h.c.appCatalog.setApps({{QStringLiteral("org.example.notes"), QStringLiteral("Notes")},
                            {QStringLiteral("org.example.paint"), QStringLiteral("Paint")}});
    int done = 0;
    ChildAppPicker picker(*h.c.controller, [&done] { ++done; });
    picker.show();
    while (picker.model().apps().isEmpty())
        ASSERT_TRUE(QSignalSpy(&picker.model(), &AppPickerModel::changed).wait(ChildHarness::waitMs));
    // Only Notes is managed and nothing has been ticked, so there is no change to save and Return
    // must not finish the picker.
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    EXPECT_EQ(done, 0);

    // Ticking a row is an edit of the selection.
    picker.list()->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(picker.saveButton()->isEnabled());
    QSignalSpy saved(&picker.model(), &AppPickerModel::done);
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    // The signal may already have come during the key press. QSignalSpy::wait() waits for a
    // further emission, so calling it then would time out.
    if (saved.isEmpty()) {
        ASSERT_TRUE(saved.wait(ChildHarness::waitMs));
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(h.c.controller->state().managedApps,
              QStringList({QStringLiteral("org.example.notes"), QStringLiteral("org.example.paint")}));
}

TEST_F(GateSheet, EachStepIsAsTallAsItsLinesAtTheSheetsWidth)
{
    // Measured at a narrower width, the reset step's title took more lines
    // than it is drawn in and left a blank band.
    for (const char *language : {"en", "vi", "pl", "zh"}) {
        ScopedLangEnvironment scoped{QString::fromLatin1(language)};
        // Opened inside the language scope, so each pass measures a new sheet with texts in that
        // language.
        ParentGateSheet &gate = open(GateIntent::childMenu);
        for (const bool reset : {false, true}) {
            if (reset)
                gate.model().forgotPin();
            // Lets the pending layout and resize events run; before that the sheet could still
            // have the height of the previous step.
            drainEvents();
            EXPECT_EQ(gate.height(), gate.layout()->totalHeightForWidth(gate.width()))
                << language << (reset ? " reset step" : " PIN step");
        }
    }
}

TEST_F(GateSheet, AClickInTheSheetKeepsItOpen)
{
    ParentGateSheet &gate = open(GateIntent::childMenu);
    time.advance(ParentGateModel::idleSeconds - 1);
    // Comes one second before the limit and restarts the idle count. The next advance again stops
    // one short, and only the final second closes the sheet.
    QTest::mouseClick(gate.pinField(), Qt::LeftButton);
    time.advance(ParentGateModel::idleSeconds - 1);
    EXPECT_TRUE(backend->calls.isEmpty());
    time.advance(1);
    EXPECT_EQ(backend->calls, QStringList({"close"}));
}

TEST_F(GateSheet, TabReachesEveryControlOfEachStep)
{
    ParentGateSheet &pin = open(GateIntent::childMenu);
    KeyboardWalk::expectReachable(pin, "PIN step");
    pin.forgotButton()->click();
    KeyboardWalk::expectReachable(pin, "reset step");
    // Returns from the reset step to the PIN step, from which verify() leads on to the menu.
    pin.model().back();
    verify(pin);
    KeyboardWalk::expectReachable(pin, "child menu");
    // Replaces the sheet that `pin` refers to, so `pin` is not used beyond this point.
    ParentGateSheet &quit = open(GateIntent::quit);
    verify(quit);
    KeyboardWalk::expectReachable(quit, "quit step");
}

TEST(ChildAppPicker, TabReachesEveryControl)
{
    ScreensHarness h;
    h.make(ChildState{});
    h.c.appCatalog.setApps({{QStringLiteral("org.example.notes"), QStringLiteral("Notes")}});
    ChildAppPicker picker(*h.c.controller, [] {});
    picker.setAttribute(Qt::WA_DontShowOnScreen);
    picker.show();
    while (picker.model().apps().isEmpty())
        ASSERT_TRUE(QSignalSpy(&picker.model(), &AppPickerModel::changed).wait(ChildHarness::waitMs));
    KeyboardWalk::expectReachable(picker, "picker");
}

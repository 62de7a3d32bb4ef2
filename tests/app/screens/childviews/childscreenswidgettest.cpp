/*
 * Sends clicks and key presses to the child's screens, the parent gate and the app picker, then
 * checks what they show and what reaches the fakes behind them. The fakes keep a record of
 * requests, so a test compares calls as well as widgets. Gate tests run on virtual time: an answer
 * or the idle limit comes when the test advances `time`. Window activation and the picker's
 * loading run on the real event loop and need real waits. A language guard has to be in place
 * before the view is built.
 */
#include "fakechildconsole.h"
#include "fakegatebackend.h"
#include "fakepickeragent.h"

#include "app/kit/keyboardwalk.h"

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

#include "Platform/fake/virtualtime.h"
#include "UI/bigbutton.h"
#include "UI/icondisc.h"
#include "support/eventloop.h"
#include "support/scopedguards.h"
#include "texts/mactext.h"

#include <QApplication>
#include <QJsonArray>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

TEST(OnboardingView, EachCardChoosesItsMode)
{
    for (const bool child : {true, false}) {
        // A fresh console for each pass, so that the list holds this card's call alone and a click
        // that acted twice would show.
        FakeChildConsole console;
        OnboardingView view(console);
        (child ? view.childCard() : view.parentCard())->click();
        EXPECT_EQ(console.calls, QStringList{child ? "chooseChild" : "chooseParent"});
    }
}

TEST(OnboardingView, TheTwoCardsShowTheirIconsOnOneLine)
{
    FakeChildConsole console;
    // In Chinese one card's title takes two lines and the other's one.
    ScopedLangEnvironment language{QStringLiteral("zh")};
    OnboardingView view(console);
    view.resize(1100, 750);
    // With this attribute show() lays the view out at its full size without putting a window on
    // the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    drainEvents();
    // The two discs lie in different cards, so their own positions can't be compared; mapTo brings
    // both into the view's coordinates first.
    const auto top = [&view](QWidget *card) { return card->findChild<IconDisc *>()->mapTo(&view, QPoint()).y(); };
    EXPECT_EQ(top(view.childCard()), top(view.parentCard()));
}

TEST(ChildStatusView, RepublishingUpdatesInPlaceAndTheAskButtonAsksForTheCurrentMinutes)
{
    FakeChildConsole console;
    ChildConsole::Status status = FakeChildConsole::lockedByParent();
    status.askShow = ExtraAskRule::Show::button;
    status.extraRequestMinutes = 20;
    // No view exists yet to hear the signals; the one built next has to read the status for
    // itself.
    console.publish(status);
    ChildStatusView view(console);
    BigButton *ask = view.askButton();
    ASSERT_EQ(view.shown().ask, ExtraAskRule::Show::button);
    EXPECT_EQ(ask->text(), MacText::t("child.ask_btn", {{"a", "20"}}));

    // The minutes asked for are the agent's at the moment of the press.
    status.extraRequestMinutes = 25;
    // Set without publish(), so the view hears no signal. "ask:25" then proves that the click
    // reads the status anew instead of reusing the 20 of the last publish.
    console.current = status;
    ask->click();
    EXPECT_EQ(console.calls, QStringList{"ask:25"});
    // The request on its way shows as waiting, in the same widgets.
    status.askShow = ExtraAskRule::Show::pending;
    console.publish(status);
    EXPECT_EQ(view.shown().ask, ExtraAskRule::Show::pending);
    // The same pointer as before both changes: a view that rebuilt its widgets on every publish
    // would fail here, and would lose the keyboard focus in use.
    EXPECT_EQ(view.askButton(), ask);
}

TEST(ChildStatusView, ForParentsOpensTheChildMenuGate)
{
    FakeChildConsole console;
    console.current = FakeChildConsole::lockedByParent();
    ChildStatusView view(console);
    view.parentsLink()->click();
    EXPECT_EQ(console.calls, QStringList{"openParentMenu"});
}

TEST(ChildRootView, ThePhaseChoosesTheScreen)
{
    FakeChildConsole console;
    console.current = FakeChildConsole::lockedByParent();
    console.managed = true;
    ChildRootView root(console);
    // The cast gives null for any other type of screen, so this checks which screen was built.
    EXPECT_TRUE(qobject_cast<ChildStatusView *>(root.screen()));

    ChildConsole::Status pairingStatus = FakeChildConsole::waitingToPair();
    pairingStatus.pairingCode = QStringLiteral("482913");
    // `pairing` goes from false to true here, so the console emits phaseChanged() before
    // changed(), and the root has to swap its screen.
    console.publish(pairingStatus);
    drainEvents();
    auto *pairing = qobject_cast<PairingView *>(root.screen());
    ASSERT_TRUE(pairing);
    EXPECT_EQ(root.findChildren<ChildStatusView *>().size(), 0);
    EXPECT_EQ(pairing->codeLabel()->text(), "482913");

    // On a managed child computer the way back does nothing.
    pairing->backLink()->click();
    // Still empty although a link was pressed; this also leaves the list clean for the exact
    // comparison after the next click.
    EXPECT_TRUE(console.calls.isEmpty());
    pairing->newCodeButton()->click();
    EXPECT_EQ(console.calls, QStringList{"beginPairing"});
}

namespace {

// The box the shown content of `view` takes: its visible widgets that show
// no widget of their own.
QRect contentBox(QWidget &view)
{
    // Starts as a null rectangle, which the union below ignores, so the first widget sets the box.
    // With no visible content it stays null, and the caller's isValid() check catches that.
    QRect box;
    for (QWidget *widget : view.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&view))
            continue;
        // Direct children are enough: a container with a visible child is left out and that child
        // is judged in its own turn. none_of is true for an empty list, so a widget without
        // children counts, and so does one whose children are all hidden.
        const QList<QWidget *> inside = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (std::none_of(inside.cbegin(), inside.cend(), [&view](QWidget *child) { return child->isVisibleTo(&view); }))
            box |= QRect(widget->mapTo(&view, QPoint()), widget->size());
    }
    return box;
}

} // namespace

// The child's screens stand at one height: the pairing and the status
// screen, locked or free, start at the top of the window, below the same
// margin.
TEST(ChildRootView, EveryScreenStartsAtTheTopOfTheWindow)
{
    ChildConsole::Status pairing = FakeChildConsole::waitingToPair();
    pairing.pairingCode = QStringLiteral("482913");
    ChildConsole::Status free = FakeChildConsole::lockedByParent();
    free.isLocked = false;
    free.headline = MacText::t(QStringLiteral("child.head_paused"));
    free.secondsUntilChange = 3600;
    free.askShow = ExtraAskRule::Show::hidden;
    const struct
    {
        const char *name;
        ChildConsole::Status status;
    } screens[] = {
        {"pairing", pairing},
        {"status locked", FakeChildConsole::lockedByParent()},
        {"status free", free},
    };
    std::optional<int> top;
    for (const auto &screen : screens) {
        FakeChildConsole console;
        console.current = screen.status;
        console.managed = true;
        ChildRootView root(console);
        root.resize(1100, 750);
        root.setAttribute(Qt::WA_DontShowOnScreen);
        root.show();
        drainEvents();
        const QRect box = contentBox(*root.screen());
        // An empty box would make the comparisons below meaningless. QRect::bottom() is top +
        // height - 1, hence the extra 1 in the space below: in a window 750 high, a box from 40
        // with height 500 has bottom 539 and leaves 210.
        ASSERT_TRUE(box.isValid()) << screen.name;
        // Well above the middle, whatever the screen's height.
        EXPECT_LT(box.top(), root.height() - 1 - box.bottom()) << screen.name;
        // The first screen sets the reference and passes trivially; the later ones may differ from
        // it by up to 12 pixels.
        if (!top)
            top = box.top();
        EXPECT_NEAR(box.top(), *top, 12) << screen.name;
    }
}

namespace {

// Builds gate sheets over one scripted backend and one virtual clock. A test sets the backend's
// answers, opens a sheet, acts on it and advances `time` to let the answers in. The calls of every
// sheet opened in a test gather in the same backend list.
class GateSheet : public ::testing::Test
{
protected:
    // Replaces the sheet of an earlier call, so a reference returned before is dead afterwards.
    ParentGateSheet &open(GateIntent intent)
    {
        sheet = std::make_unique<ParentGateSheet>(backend, intent, time);
        sheet->show();
        return *sheet;
    }
    // Takes the sheet past its PIN through the model, without keys. One second covers the delays
    // of 0 and 1 used here, and the gate opens if the backend's outcome is Verified, its default.
    void verify(ParentGateSheet &gate)
    {
        gate.model().setPin(QStringLiteral("1234"));
        gate.model().checkPin();
        time.advance(1);
    }

    // Declared first and so destroyed last: the backend and the sheet both work with this clock.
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
    // The first check is still waiting for its answer, due in one second, so this second Return
    // has to be ignored.
    QTest::keyClick(gate.pinField(), Qt::Key_Return);
    time.advance(1);
    // Nothing follows the colon: Return sent the empty PIN although the Continue button is
    // disabled, and sent it once.
    EXPECT_EQ(backend->calls, QStringList({"verify:"}));
    EXPECT_EQ(gate.pinField()->text(), "");

    // The reset step next. "1234" goes into both PIN fields, so the reset passes the format and
    // match checks and reaches the backend.
    gate.forgotButton()->click();
    for (QLineEdit *field : {gate.emailField(), gate.passwordField(), gate.newPinField(), gate.confirmField()})
        QTest::keyClicks(field, field == gate.emailField() ? QStringLiteral("a@b.c") : QStringLiteral("1234"));
    QTest::keyClick(gate.confirmField(), Qt::Key_Return);
    time.advance(1);
    // One Return, one reset: a key handled both by the field and by the sheet would count two.
    EXPECT_EQ(backend->calls.filter("reset").size(), 1);
}

// The keyboard follows the gate: a refused PIN stays in its field selected,
// so that the next key replaces it; once the PIN opens the parent's menu the
// title has the keyboard, not the hidden PIN field nor a grant that the
// Return which sent the PIN could press, and Tab goes on to the first
// command. The quit step puts the keyboard on its one command.
TEST_F(GateSheet, TheKeyboardFollowsTheSteps)
{
    ScopedLangEnvironment language{u"en"_qs};
    backend->outcome = ParentGateDecision::Gate::WrongPin{};
    backend->delay = 1;
    ParentGateSheet &gate = open(GateIntent::childMenu);
    QApplication::setActiveWindow(&gate);
    // Focus arrives with the window's activation, which the real event loop delivers; advancing
    // `time` wouldn't bring it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.pinField()->hasFocus(); }, 20'000));
    QTest::keyClicks(gate.pinField(), QStringLiteral("0000"));
    QTest::keyClick(gate.pinField(), Qt::Key_Return);
    time.advance(1);
    EXPECT_TRUE(gate.pinField()->hasFocus());
    EXPECT_EQ(gate.pinField()->selectedText(), QStringLiteral("0000"));
    // Typed over the selection, "9" replaces "0000"; without the selection the field would hold
    // "00009".
    QTest::keyClicks(gate.pinField(), QStringLiteral("9"));
    EXPECT_EQ(gate.pinField()->text(), QStringLiteral("9"));

    // Changed before the next Return, since from here on the check has to succeed.
    backend->outcome = ParentGateDecision::Gate::Verified{};
    QTest::keyClick(gate.pinField(), Qt::Key_Return);
    time.advance(1);
    ASSERT_EQ(gate.model().step(), ParentGateModel::Step::actions);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isVisible());
    // Null means that the focus isn't on a button, so a repeated Return has nothing to press.
    EXPECT_EQ(qobject_cast<QAbstractButton *>(focused), nullptr);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Parental controls"));
    EXPECT_EQ(gate.accessibleName(), QStringLiteral("Parental controls"));
    QTest::keyClick(focused, Qt::Key_Return);
    time.advance(1);
    EXPECT_TRUE(backend->calls.filter("run:").isEmpty());
    QTest::keyClick(focused, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), gate.commandButtons().first());

    // Destroys the first sheet; `gate` and `focused` must not be used below this line.
    ParentGateSheet &quit = open(GateIntent::quit);
    QApplication::setActiveWindow(&quit);
    verify(quit);
    auto *command = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Quit Carmadel"));
}

TEST_F(GateSheet, ReturnConfirmsTheQuitStep)
{
    ParentGateSheet &gate = open(GateIntent::quit);
    verify(gate);
    // Sent to the sheet itself and not to its button, so the sheet has to pass Return on to the
    // one command of this step.
    QTest::keyClick(&gate, Qt::Key_Return);
    EXPECT_EQ(backend->calls.last(), "quit");
}

TEST_F(GateSheet, TheMenuFollowsExtraTimeAndIsDisabledWhileACommandRuns)
{
    backend->delay = 1;
    ParentGateSheet &gate = open(GateIntent::childMenu);
    verify(gate);
    const QList<BigButton *> &buttons = gate.commandButtons();
    // The order is that of ParentGateModel::childMenu(): three grants, three reductions, then stop
    // and start of the limits. Index 3 is thus the first command that needs extra time to be
    // running.
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[3]->isEnabled());
    backend->extraTime = true;
    // The fake's flag changes without any signal, so the sheet has to be told to read it again.
    gate.refresh();
    EXPECT_TRUE(buttons[3]->isEnabled());

    buttons[0]->click();
    EXPECT_FALSE(gate.menu()->isEnabled());
    // The menu is disabled while the first command waits for its answer, and click() on a disabled
    // button does nothing; hence one "run:" at the end.
    buttons[1]->click();
    time.advance(1);
    EXPECT_TRUE(gate.menu()->isEnabled());
    EXPECT_EQ(backend->calls.filter("run:").size(), 1);
}

namespace {

// The limit for waits in real time, in milliseconds; a wait ends as soon as its signal comes.
constexpr int waitMs = 20'000;

// The picker over an agent with `apps` installed and `managed` limited.
struct PickerSetup
{
    PickerSetup(const QList<Platform::InstalledApp> &apps, std::optional<QStringList> managed)
    {
        auto owned = std::make_unique<FakePickerAgent>();
        owned->apps = apps;
        owned->shared->managedApps = std::move(managed);
        // Taken before the agent moves into the picker, which owns it from then on. The pointer is
        // good for as long as `picker` lives.
        agent = owned.get();
        // The callback holds `this`, so a PickerSetup must stay where it was built: in a copy or
        // after a move, `done` would be counted in the old object.
        picker = std::make_unique<ChildAppPicker>(std::move(owned), [this] { ++done; });
    }
    // The list the last save handed to the agent.
    QStringList saved() const
    {
        QStringList ids;
        // last() needs at least one command, so call this after a save.
        const QJsonArray packages = agent->commands->last().payload.value("managedPackages").toArray();
        for (const QJsonValue &id : packages)
            ids.append(id.toString());
        return ids;
    }

    FakePickerAgent *agent;
    int done = 0;
    std::unique_ptr<ChildAppPicker> picker;
};

} // namespace

TEST(ChildAppPicker, ReturnSavesOnlyWhenSavingIsPossible)
{
    PickerSetup setup({{QStringLiteral("org.example.notes"), QStringLiteral("Notes")},
                       {QStringLiteral("org.example.paint"), QStringLiteral("Paint")}},
                      QStringList{QStringLiteral("org.example.notes")});
    ChildAppPicker &picker = *setup.picker;
    picker.show();
    // Loops because a `changed` signal need not mean that the apps have come; a wait that times
    // out ends the test.
    while (picker.model().apps().isEmpty())
        ASSERT_TRUE(QSignalSpy(&picker.model(), &AppPickerModel::changed).wait(waitMs));
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    EXPECT_EQ(setup.done, 0);

    // Ticking a row is an edit of the selection.
    picker.list()->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(picker.saveButton()->isEnabled());
    // Set up before the key press, because the fake agent answers at once and `done` may be
    // emitted before keyClick returns. wait() sees later signals alone, so it is called just when
    // none was recorded yet.
    QSignalSpy saved(&picker.model(), &AppPickerModel::done);
    QTest::keyClick(picker.searchField(), Qt::Key_Return);
    if (saved.isEmpty()) {
        ASSERT_TRUE(saved.wait(waitMs));
    }
    EXPECT_EQ(setup.done, 1);
    // The save sends the whole selection, the app managed before as well as the new one.
    EXPECT_EQ(setup.saved(), QStringList({QStringLiteral("org.example.notes"), QStringLiteral("org.example.paint")}));
}
TEST_F(GateSheet, EachStepIsAsTallAsItsLinesAtTheSheetsWidth)
{
    // Measured at a narrower width, the reset step's title took more lines
    // than it is drawn in and left a blank band.
    for (const char *language : {"en", "vi", "pl", "zh"}) {
        ScopedLangEnvironment scoped{QString::fromLatin1(language)};
        // A new sheet for each language, since the guard above must be in force when its texts are
        // made.
        ParentGateSheet &gate = open(GateIntent::childMenu);
        for (const bool reset : {false, true}) {
            if (reset)
                gate.model().forgotPin();
            drainEvents();
            // The height that the layout asks for at the width the sheet has: a taller sheet shows
            // a blank band, a shorter one cuts its lines.
            EXPECT_EQ(gate.height(), gate.layout()->totalHeightForWidth(gate.width()))
                << language << (reset ? " reset step" : " PIN step");
        }
    }
}

TEST_F(GateSheet, AClickInTheSheetKeepsItOpen)
{
    ParentGateSheet &gate = open(GateIntent::childMenu);
    // With a limit of N seconds, the click comes at N - 1 and the next check at 2N - 2, past the
    // limit since opening but N - 1 after the click. One more second completes N and closes the
    // gate.
    time.advance(ParentGateModel::idleSeconds - 1);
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
    // Back to the PIN step, from which the check can lead on to the menu.
    pin.model().back();
    verify(pin);
    KeyboardWalk::expectReachable(pin, "child menu");
    ParentGateSheet &quit = open(GateIntent::quit);
    verify(quit);
    KeyboardWalk::expectReachable(quit, "quit step");
}

TEST(ChildAppPicker, TabReachesEveryControl)
{
    PickerSetup setup({{QStringLiteral("org.example.notes"), QStringLiteral("Notes")}}, std::nullopt);
    ChildAppPicker &picker = *setup.picker;
    picker.setAttribute(Qt::WA_DontShowOnScreen);
    picker.show();
    // Waits for the apps, so that the walk meets the filled list and not an empty one.
    while (picker.model().apps().isEmpty())
        ASSERT_TRUE(QSignalSpy(&picker.model(), &AppPickerModel::changed).wait(waitMs));
    KeyboardWalk::expectReachable(picker, "picker");
}

/*
 * Checks RootView from outside: which pills it shows, when it builds its content, and how its
 * language menu, toast line and gate sheets behave. The fixture gives it factories that record, so
 * a test sets a screen, language or gate and then reads back which screens, sheets and addresses
 * were asked for. Tests that switch language change the scoped environment first and call
 * setLanguage() after it. The device test uses a real ParentHomeView over fakes instead, since a
 * label has no selection to keep.
 */
#include "Desktop/rootview.h"
#include "UI/guidepill.h"
#include "UI/languagepill.h"

#include "recordingscreens.h"

#include "ParentViews/parenthomeview.h"
#include "app/screens/parentviews/consolefakes.h"

#include "support/scopedguards.h"
#include "texts/guidelink.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Screen = AppRoute::Screen;

namespace {

class RootViewTest : public ::testing::Test
{
protected:
    RootViewTest()
    {
        view.resize(900, 650);
        view.show();
    }

    // The order of these members matters. The language is in place before the view makes its
    // texts, and the factories hold a pointer to screens, so screens is built before the view and
    // destroyed after it.
    ScopedLangEnvironment language{u"en"_qs};
    RecordingScreens screens;
    QList<Screen> &built = screens.built;
    QStringList &sheetsAsked = screens.sheets;
    QList<QUrl> &opened = screens.opened;
    RootView view{screens.factories(), Screen::welcome, u"en"_qs};
};

} // namespace

TEST_F(RootViewTest, PillsShowOnOnboardingPairingAndSignInOnly)
{
    struct Case
    {
        Screen screen;
        bool childPairing;
        bool pills;
    } cases[] = {
        {Screen::welcome, false, true},    {Screen::login, false, true},       {Screen::pairing, false, true},
        {Screen::pairing, true, true},     {Screen::child, true, true},        {Screen::child, false, false},
        {Screen::parentHome, true, false}, {Screen::parentHome, false, false},
    };
    // The rows run on one view, so each also shows that nothing sticks from the row before. In
    // this table the pairing flag changes the answer on the child screen alone: pairing shows the
    // pills and parentHome hides them with either value.
    for (const auto &c : cases) {
        view.setScreen(c.screen);
        view.setChildPairing(c.childPairing);
        EXPECT_EQ(view.pillsShown(), c.pills) << int(c.screen) << " pairing " << c.childPairing;
    }
}

TEST_F(RootViewTest, PillsSitAtTheTopRight)
{
    view.setScreen(Screen::login);
    const QRect pills = view.languagePill()->geometry();
    // The pill's geometry is relative to its own parent, so the corner is mapped into the view
    // before it is measured.
    const QPoint topRight = view.languagePill()->parentWidget()->mapTo(&view, pills.topRight());
    EXPECT_EQ(topRight.y(), 14);
    // topRight() is the last pixel inside the pill, hence the 1: in a view 900 wide the last
    // column is 899, and a gap of 16 puts the pill's edge at 883.
    EXPECT_EQ(view.width() - 1 - topRight.x(), 16);
    // The tests' build has the placeholder guide site: no guide to offer.
    EXPECT_EQ(view.guidePill()->isVisibleTo(&view), GuideLink::available());
    EXPECT_FALSE(GuideLink::available());
}

TEST_F(RootViewTest, ContentFollowsTheScreenAndChildScreensShareOne)
{
    // Built by the constructor, before any setScreen().
    EXPECT_EQ(built, QList<Screen>{Screen::welcome});
    view.setScreen(Screen::pairing);
    QWidget *childContent = view.content();
    view.setScreen(Screen::child);
    EXPECT_EQ(view.content(), childContent);
    view.setScreen(Screen::parentHome);
    // The step from pairing to child left no entry, so the factory was not even asked.
    EXPECT_EQ(built, (QList<Screen>{Screen::welcome, Screen::pairing, Screen::parentHome}));
    EXPECT_EQ(view.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(), 2); // content and toast
}

TEST_F(RootViewTest, LanguageChangeBuildsTheContentAnewInTheNewLanguage)
{
    view.setLanguage(u"en"_qs);
    // Counted after the call above, so that anything it built stays out of the comparison.
    const auto before = built.size();
    EXPECT_EQ(view.languagePill()->text(), u"English");
    EXPECT_EQ(view.guidePill()->text(), u"Guide");

    language.stored = u"vi"_qs;
    view.setLanguage(u"vi"_qs);
    EXPECT_EQ(built.size(), before + 1);
    EXPECT_EQ(view.languagePill()->text(), u"Tiếng Việt");
    EXPECT_NE(view.guidePill()->text(), u"Guide");

    view.setLanguage(u"vi"_qs); // unchanged: nothing rebuilt
    EXPECT_EQ(built.size(), before + 1);
}

// The parent home is made again in the new language on the device the parent
// had chosen, not on the first one.
TEST(RootViewLanguage, ALanguageChangeKeepsTheChosenDevice)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    console.setDevices({sampleDevice(u"d1"_qs, u"Laptop"_qs), sampleDevice(u"d2"_qs, u"Tablet"_qs)});
    // The screen factory alone is set, as nothing here opens a gate sheet or an address. It holds
    // console and app by reference, so both are declared before the view and outlive it.
    RootView::Factories factories;
    factories.screen = [&](Screen) -> QWidget * { return new ParentHomeView(console, app); };
    RootView view{factories, Screen::parentHome, u"en"_qs};
    qobject_cast<ParentHomeView *>(view.content())->model().select(ParentSection::device(u"d2"_qs));

    language.stored = u"pl"_qs;
    view.setLanguage(u"pl"_qs);
    // The content was replaced by the language change, so it is fetched again; the earlier pointer
    // may be dangling by now.
    auto *home = qobject_cast<ParentHomeView *>(view.content());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->model().selection(), ParentSection::device(u"d2"_qs));
}

TEST_F(RootViewTest, LanguageMenuOffersTheChoicesAndReportsThePick)
{
    // With nothing stored, "system" is resolved through the preferred list: fr-FR gives the French
    // name on the pill.
    language.stored = std::nullopt;
    language.preferred = {u"fr-FR"_qs};
    view.setLanguage(u"system"_qs);
    EXPECT_EQ(view.languagePill()->text(), u"Français"); // follows the system

    QMenu *menu = view.languagePill()->rebuildMenu();
    const QList<QAction *> entries = menu->actions();
    ASSERT_EQ(entries.size(), 11);
    EXPECT_EQ(entries.first()->data().toString(), u"system");
    EXPECT_TRUE(entries.first()->isChecked());
    // French is in use but was not picked, so its own entry must stay unticked beside "system".
    EXPECT_EQ(std::count_if(entries.cbegin(), entries.cend(), [](QAction *a) { return a->isChecked(); }), 1);

    QSignalSpy picked(&view, &RootView::languagePicked);
    const auto polish
        = std::find_if(entries.cbegin(), entries.cend(), [](QAction *a) { return a->data().toString() == u"pl"; });
    ASSERT_NE(polish, entries.cend());
    (*polish)->trigger();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().first().toString(), u"pl");
}

TEST_F(RootViewTest, GuidePillOpensTheAddressItsTooltipShows)
{
    view.setScreen(Screen::welcome);
    // target() is worked out for the current language, so tooltip and click are compared with a
    // fresh call after each switch.
    EXPECT_EQ(view.guidePill()->toolTip(), GuidePill::target().toString());
    view.guidePill()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), GuidePill::target());

    language.stored = u"ko"_qs;
    view.setLanguage(u"ko"_qs);
    EXPECT_EQ(view.guidePill()->toolTip(), GuidePill::target().toString());
    view.guidePill()->click();
    EXPECT_EQ(opened.last(), GuidePill::target());
    // The checks above would also pass with one fixed address; this one proves that the language
    // changes it.
    EXPECT_NE(opened.last(), opened.first());
}

TEST_F(RootViewTest, ToastLineShowsTextAsTyped)
{
    EXPECT_EQ(view.toastShown(), std::nullopt);
    view.setToastText(u"<b>Tom</b> & Jerry"_qs);
    EXPECT_EQ(view.toastShown(), u"<b>Tom</b> & Jerry"_qs);
    for (const QLabel *label : view.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The content is itself a QLabel, made by the recording factory, so it is skipped and the
        // toast line remains.
        if (label != view.content()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    view.setToastText(std::nullopt);
    EXPECT_EQ(view.toastShown(), std::nullopt);
}

TEST_F(RootViewTest, ClosingTheGateSheetReportsItOnce)
{
    QSignalSpy closed(&view, &RootView::gateClosed);
    view.setGate(u"quit"_qs);
    // A guarded pointer, as the view may delete the sheet once it is closed.
    QPointer<QDialog> sheet = view.gateSheet();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheetsAsked, QStringList{u"quit"_qs});
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    sheet->reject();
    EXPECT_EQ(closed.size(), 1);
    // The view lets go of the sheet by itself, before its gate is cleared.
    EXPECT_EQ(view.gateSheet(), nullptr);

    // The model then clears its gate; asking again opens a new sheet.
    view.setGate(std::nullopt);
    view.setGate(u"quit"_qs);
    EXPECT_EQ(sheetsAsked.size(), 2);
    // Clearing the gate and opening the second sheet reported nothing: the one signal is still
    // that of reject().
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(RootViewTest, ANewIntentIsANewSheet)
{
    QSignalSpy closed(&view, &RootView::gateClosed);
    view.setGate(u"quit"_qs);
    QPointer<QDialog> quitSheet = view.gateSheet();
    view.setGate(u"quit"_qs); // the same intent keeps its sheet
    EXPECT_EQ(view.gateSheet(), quitSheet);

    view.setGate(u"update"_qs);
    EXPECT_EQ(sheetsAsked, (QStringList{u"quit"_qs, u"update"_qs}));
    EXPECT_NE(view.gateSheet(), quitSheet);
    // The replaced sheet may be destroyed already or just hidden until it is; both count as gone.
    EXPECT_TRUE(quitSheet.isNull() || !quitSheet->isVisible());

    view.setGate(std::nullopt); // closed by the model: nothing to report back
    EXPECT_EQ(view.gateSheet(), nullptr);
    EXPECT_EQ(closed.size(), 0);
}

#include "Desktop/desktopshellview.h"
#include "App/childshellhooksadapter.h"
#include "App/childstatusitem.h"
#include "App/wire.h"
#include "Desktop/mainwindow.h"
#include "Desktop/statusitem.h"
#include "UI/confirmation.h"
#include "UI/languagepill.h"
#include "UI/uifont.h"

#include "app/desktop/desktop/recordingscreens.h"

#include "app/agent/child/childharness.h"
#include "app/shell/modelharness.h"

#include "Platform/fake/fakewindowshape.h"
#include "Shell/appdelegate.h"
#include "base/settingskeys.h"
#include "support/eventloop.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using Screen = AppRoute::Screen;

namespace {

// The desktop view over the model with recorders of both sides, and a real
// child agent for the tray's child values.
class DesktopShell : public ::testing::Test
{
protected:
    AppModel &start(const char *mode, bool showsWindows = true)
    {
        h.settings.setString(SettingsKeys::appMode, QString::fromLatin1(mode));
        AppModel &model = h.makeStarted();
        ChildController &child = childAgent.makeLoaded();
        view = std::make_unique<DesktopShellView>(DesktopShellView::Collaborators{
            model, h.settings, h.time, h.loginItems, updater, windowShape, screens.factories(),
            [&child](StatusMenuSnapshot &snapshot) { ChildStatusItem::read(child, snapshot); },
            [&child] { ChildStatusItem::askExtra(&child); }, [this](StatusMenuSnapshot &) { ++trayReads; },
            showsWindows});
        delegate = std::make_unique<AppDelegate>(model, *view);
        wire({model, *delegate, *view, childHooks, updater, h.agent});
        view->setupMainMenu();
        view->setupStatusItem();
        h.forgetCalls();
        return model;
    }

    // What both sides were last told about being seen.
    QStringList visibility() const
    {
        return h.child.calls.filter(u"setUIVisible"_qs) + h.parent.calls.filter(u"setUIVisible"_qs);
    }

    void choose(StatusAction action) { Q_EMIT view->statusItem()->actionTriggered(action); }

    ChildHarness childAgent;
    ModelHarness h;
    FakeUpdater updater;
    Platform::FakeWindowShape windowShape;
    RecordingScreens screens;
    QList<Screen> &built = screens.built;
    QStringList &sheets = screens.sheets;
    std::unique_ptr<DesktopShellView> view;
    std::unique_ptr<AppDelegate> delegate;
    ChildShellHooksAdapter childHooks;
    // How often the tray read the parent's part of its snapshot.
    int trayReads = 0;
};

} // namespace

TEST_F(DesktopShell, InTheBackgroundNothingButTheTrayMenuIsBuiltUntilTheWindowShows)
{
    const QWidgetList before = QApplication::topLevelWidgets();
    QApplication::setFont(QFont());
    start("parent");
    QWidgetList created = QApplication::topLevelWidgets();
    created.removeIf([&](QWidget *widget) { return before.contains(widget); });
    EXPECT_EQ(created, QWidgetList{view->statusItem()->menu()});
    EXPECT_EQ(view->window(), nullptr);
    EXPECT_TRUE(screens.built.isEmpty());
    // The tray menu already has the interface's font.
    EXPECT_EQ(QApplication::font(), UiFont::font(13));

    view->showWindow();
    ASSERT_NE(view->window(), nullptr);
    EXPECT_FALSE(screens.built.isEmpty());
}

TEST_F(DesktopShell, ABlockedQuitOpensTheWindowWithTheQuitGate)
{
    AppModel &model = start("solo");
    ASSERT_TRUE(model.isManagedDevice());
    ASSERT_FALSE(view->windowShown());

    choose(StatusAction::quit);

    EXPECT_EQ(h.newLogLines(u"APP_QUIT_BLOCKED"_qs).size(), 1);
    EXPECT_TRUE(view->windowShown());
    EXPECT_EQ(model.gate(), GateIntent::quit);
    EXPECT_EQ(sheets, QStringList{u"quit"_qs});
    ASSERT_NE(view->rootView()->gateSheet(), nullptr);
    EXPECT_FALSE(h.child.calls.contains(u"stop"_qs));

    // The window's own quit goes through the same rule.
    Q_EMIT view->window()->quitRequested();
    EXPECT_EQ(h.newLogLines(u"APP_QUIT_BLOCKED"_qs).size(), 2);
}

TEST_F(DesktopShell, ClosingTheWindowHidesItAndTheSidesStopShowing)
{
    start("parent");
    MainWindow *window = nullptr;
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"close", [&] { EXPECT_FALSE(window->close()); }},
        {"Ctrl+W",
         [&] {
             for (QAction *entry : window->menuBar()->actions().constFirst()->menu()->actions()) {
                 if (entry->shortcut() == QKeySequence(u"Ctrl+W"_qs))
                     entry->trigger();
             }
         }},
    };
    for (const auto &[way, withdraw] : ways) {
        SCOPED_TRACE(way);
        view->showWindow();
        window = view->window();
        h.forgetCalls();
        withdraw();
        EXPECT_FALSE(view->windowShown());
        EXPECT_EQ(visibility(), (QStringList{u"setUIVisible:0"_qs, u"setUIVisible:0"_qs}));
    }

    // The tray menu opening shows them again; showing the window brings
    // back the same one.
    h.forgetCalls();
    Q_EMIT view->statusItem()->menu()->aboutToShow();
    EXPECT_EQ(visibility(), (QStringList{u"setUIVisible:1"_qs, u"setUIVisible:1"_qs}));
    h.forgetCalls();
    Q_EMIT view->statusItem()->menu()->aboutToHide();
    EXPECT_EQ(visibility(), (QStringList{u"setUIVisible:0"_qs, u"setUIVisible:0"_qs}));
    choose(StatusAction::openWindow);
    EXPECT_EQ(view->window(), window);
    EXPECT_TRUE(view->windowShown());
}

TEST_F(DesktopShell, TheRootViewFollowsTheModel)
{
    AppModel &model = start("parent");
    view->showWindow();
    RootView *root = view->rootView();
    EXPECT_EQ(built.last(), model.screen());

    // A language picked in the pill goes through the model and builds the
    // content anew.
    const auto before = built.size();
    Q_EMIT root->languagePill()->picked(u"fr"_qs);
    EXPECT_EQ(model.language(), u"fr");
    EXPECT_EQ(built.size(), before + 1);
    EXPECT_EQ(root->languagePill()->text(), u"Français");
    Q_EMIT root->languagePill()->picked(u"zh-Hant"_qs);
    EXPECT_EQ(QApplication::font().families().first(), u"Noto Sans CJK TC");

    model.toast(u"<b>Saved</b>"_qs);
    EXPECT_EQ(root->toastShown(), u"<b>Saved</b>"_qs);
    h.time.advance(3.1);
    EXPECT_EQ(root->toastShown(), std::nullopt);

    // Closing the gate sheet clears the model's gate.
    model.setGate(GateIntent::childMenu);
    ASSERT_NE(root->gateSheet(), nullptr);
    root->gateSheet()->reject();
    EXPECT_EQ(model.gate(), std::nullopt);
}

TEST_F(DesktopShell, TrayActionsOnAManagedComputerGoThroughTheGate)
{
    AppModel &model = start("solo");
    choose(StatusAction::checkForUpdate);
    EXPECT_TRUE(view->windowShown());
    EXPECT_EQ(model.gate(), GateIntent::update);
    EXPECT_FALSE(updater.calls.contains(u"checkInteractively"_qs));

    model.setGate(std::nullopt);
    choose(StatusAction::parentMenu);
    EXPECT_EQ(model.gate(), GateIntent::childMenu);
    EXPECT_EQ(sheets, (QStringList{u"update"_qs, u"childMenu"_qs}));
}

TEST_F(DesktopShell, TrayActionsOnAParentComputer)
{
    AppModel &model = start("parent");
    choose(StatusAction::checkForUpdate);
    EXPECT_TRUE(updater.calls.contains(u"checkInteractively"_qs));
    EXPECT_EQ(model.gate(), std::nullopt);

    const bool before = h.loginItems.parentLaunchAtLogin();
    choose(StatusAction::toggleParentLogin);
    EXPECT_EQ(h.loginItems.parentLaunchAtLogin(), !before);

    // Signing out from the tray asks first, with the window's own question,
    // on Cancel: Return there keeps the parent signed in.
    for (const bool confirm : {false, true}) {
        choose(StatusAction::parentLogout);
        EXPECT_TRUE(view->windowShown());
        const QPointer<ConfirmationDialog> question = view->window()->findChild<ConfirmationDialog *>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), u"Sign out of the parent account on this computer?"_qs);
        EXPECT_EQ(question->focusWidget(), question->cancelButton());
        EXPECT_FALSE(h.parent.calls.contains(u"logout"_qs));
        QTest::keyClick(confirm ? question->actionButton() : question->focusWidget(), Qt::Key_Return);
        drainEvents();
        EXPECT_EQ(h.parent.calls.contains(u"logout"_qs), confirm);
        delete question.data();
    }

    // The updater's quit passes the quit rule.
    Q_EMIT updater.aboutToQuit();
    EXPECT_TRUE(model.authorizedQuit());
}

// One change the tray shows redraws the tray once: the refresh is connected
// in one place only; and the changes of one turn of the event loop redraw it
// once, when the loop turns.
TEST_F(DesktopShell, OneChangeRefreshesTheTrayOnce)
{
    start("child");
    QCoreApplication::sendPostedEvents();
    trayReads = 0;
    view->refreshStatusItem();
    EXPECT_EQ(trayReads, 0);
    QCoreApplication::sendPostedEvents();
    const int readsOfOneRefresh = trayReads;
    ASSERT_GT(readsOfOneRefresh, 0);

    trayReads = 0;
    Q_EMIT h.child.pairedStateChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(trayReads, readsOfOneRefresh);

    trayReads = 0;
    Q_EMIT h.parent.statusNeedsRefresh();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(trayReads, readsOfOneRefresh);

    trayReads = 0;
    view->refreshStatusItem();
    Q_EMIT h.child.pairedStateChanged();
    Q_EMIT h.parent.statusNeedsRefresh();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(trayReads, readsOfOneRefresh);
}

// A window system that never exposes the window it filters.
class NoExpose : public QObject
{
    Q_OBJECT

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Expose; }
};

// The tray icon of a start that shows the window is drawn after the window's
// first frame, which the icon would only delay; a window the window system
// never exposes holds it back for a bounded time only.
TEST_F(DesktopShell, TheTrayIconWaitsForTheFirstFrameOfTheWindowShown)
{
    for (const bool exposed : {true, false}) {
        SCOPED_TRACE(exposed ? "exposed" : "never exposed");
        start("parent");
        QCoreApplication::sendPostedEvents();
        trayReads = 0;
        view->refreshStatusItem();
        view->showWindow();
        // Filters run last installed first: this one eats the expose.
        NoExpose neverExposed;
        if (!exposed)
            view->window()->windowHandle()->installEventFilter(&neverExposed);
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(view->window()->windowHandle()->isExposed());
        EXPECT_EQ(trayReads, 0);
        if (exposed) {
            drainEvents();
            EXPECT_TRUE(view->window()->windowHandle()->isExposed());
        } else {
            h.time.advance(DesktopShellView::firstFrameWait * 0.8);
            EXPECT_EQ(trayReads, 0);
            h.time.advance(DesktopShellView::firstFrameWait * 0.3);
        }
        EXPECT_GT(trayReads, 0);
        view.reset();
        delegate.reset();
    }
}

TEST_F(DesktopShell, TheChildAgentsToastsFloatEvenWithTheWindowClosed)
{
    start("child");
    ChildShellHooks &hooks = *view;
    hooks.showToast(u"Locked"_qs, u"By a parent"_qs);
    const auto shown = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return w->isVisible() && w->windowTitle() == u"Locked"; });
    };
    EXPECT_FALSE(view->windowShown());
    EXPECT_EQ(shown(), 1);
    h.time.advance(5.1);
    EXPECT_EQ(shown(), 0);
}

// On the platform that shows no windows nothing is drawn for a toast: the
// notification beside it carries its text, and the agent never loads the text
// stack for a window nobody sees.
TEST_F(DesktopShell, NoToastIsDrawnWhereThePlatformShowsNoWindows)
{
    start("child", false);
    const qsizetype before = QApplication::topLevelWidgets().size();
    ChildShellHooks &hooks = *view;
    hooks.showToast(u"Locked"_qs, u"By a parent"_qs);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

#include "desktopshellviewtest.moc"

/*
 * Runs a real MainWindow on fake settings and virtual time and checks its life: closing hides it,
 * its frame is saved after a delay and restored by the next window, and its menus act and follow
 * the language. Each test gets a fresh fixture whose settings outlive the window, so a second
 * make() stands for the next run of the application. Time moves only when a test advances it,
 * which lets the tests look at the state before and after the save delay. The last test needs no
 * window and drives WindowPresence through a sequence of events.
 */
#include "Desktop/mainwindow.h"
#include "Desktop/rootview.h"
#include "Desktop/windowpresence.h"

#include "base/diag.h"
#include "base/settingskeys.h"
#include "support/scopedguards.h"
#include "texts/mactext.h"

#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Counts the log lines that hold `event` as a word of its own: the spaces on both sides keep a
// longer name that contains it from counting. The flush comes first so that lines still waiting
// reach the file. A log that cannot be opened counts as 0, so callers compare a count before with
// one after.
qsizetype logLines(const QString &event)
{
    Diag::flush();
    QFile file(Diag::logFile());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(u" "_qs + event + u" "_qs);
}

class MainWindowTest : public ::testing::Test
{
protected:
    // Each call reads the same settings and time, so a window made later sees the frame an earlier
    // one saved.
    std::unique_ptr<MainWindow> make()
    {
        return std::make_unique<MainWindow>(new RootView({}, AppRoute::Screen::welcome, u"en"_qs), settings, time);
    }

    // The order of these members matters. They are initialised from the top, and make() uses the
    // settings and the time; they are destroyed from the bottom, and the window still writes its
    // frame to the settings as it goes.
    ScopedLangEnvironment language{u"en"_qs};
    Platform::FakeSettings settings;
    Platform::VirtualTime time;
    std::unique_ptr<MainWindow> owned = make();
    // Refers to the first window only and dangles once `owned` is reset.
    MainWindow &window = *owned;
};

} // namespace

TEST_F(MainWindowTest, ClosingHidesTheSameWindowAndKeepsItsFrame)
{
    EXPECT_EQ(window.windowTitle(), u"Carmadel");
    EXPECT_EQ(window.size(), QSize(1100, 750));

    QSignalSpy closed(&window, &MainWindow::withdrawn);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    window.present();
    window.resize(1000, 700);
    const qsizetype before = logLines(u"WINDOW_CLOSED"_qs);
    // False means the close event was refused: the window hides itself and stays alive for the
    // next present().
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(lastClosed.size(), 0); // the application keeps running
    EXPECT_EQ(logLines(u"WINDOW_CLOSED"_qs), before + 1);
    EXPECT_FALSE(window.windowIcon().isNull());

    window.present();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1000, 700));

    // The next run finds the window where it was left.
    ASSERT_TRUE(settings.contains(SettingsKeys::mainWindowFrame));
    // Made while the first window still exists, so the size can only come from the frame saved on
    // closing and not from a destructor. The default would be 1100 × 750.
    EXPECT_EQ(make()->size(), QSize(1000, 700));
}

TEST_F(MainWindowTest, AMovedOrResizedFrameIsSavedOnceItSettlesAndWhenTheWindowGoes)
{
    window.present();
    // Showing the window can itself start a save. Letting it run out and removing the key means
    // that a key found later comes from the moves below.
    time.advance(MainWindow::frameSaveDelay);
    settings.remove(SettingsKeys::mainWindowFrame);

    // A drag is many moves: they are saved together, a moment later.
    for (const int x : {40, 60, 80})
        window.move(x, 30);
    window.resize(1000, 700);
    Platform::VirtualTime::settle();
    EXPECT_FALSE(settings.contains(SettingsKeys::mainWindowFrame));
    // Three moves and a resize share one timer; a timer for each change would give a higher count.
    EXPECT_EQ(time.activeTimerCount(), 1);
    time.advance(MainWindow::frameSaveDelay);
    ASSERT_TRUE(settings.contains(SettingsKeys::mainWindowFrame));
    EXPECT_EQ(make()->geometry(), window.geometry());

    // A change still waiting when the application ends is saved as the
    // window goes.
    window.resize(900, 650);
    Platform::VirtualTime::settle();
    // Removes the frame saved above, so the key can come back only through the window's
    // destruction. The delay has not passed since the resize to 900 × 650.
    settings.remove(SettingsKeys::mainWindowFrame);
    // `window` is not to be used after this line; the check below goes through a new window.
    owned.reset();
    ASSERT_TRUE(settings.contains(SettingsKeys::mainWindowFrame));
    EXPECT_EQ(make()->size(), QSize(900, 650));
}

// The screens are laid out and checked at RootView::smallest: made as small
// as it goes, the window gives its content exactly that, below its menu bar.
TEST_F(MainWindowTest, TheSmallestWindowGivesItsContentTheSmallestLaidOutSize)
{
    window.present();
    window.resize(200, 100);
    // Delivers the pending layout requests now, so the central widget has its final size when it
    // is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(window.centralWidget()->size(), RootView::smallest);
    EXPECT_GT(window.height(), RootView::smallest.height());
}

// Flattens the menu bar into one list, where "# " marks a menu and "-" a separator. An entry
// without a shortcut keeps the space before it, which is why "About Carmadel " ends in one.
TEST_F(MainWindowTest, MenuBarEntriesAndKeys)
{
    QStringList entries;
    for (QAction *menu : window.menuBar()->actions()) {
        entries.append(u"# "_qs + menu->text());
        for (QAction *entry : menu->menu()->actions())
            entries.append(entry->isSeparator() ? u"-"_qs : entry->text() + u" "_qs + entry->shortcut().toString());
    }
    const QStringList expected{
        u"# File"_qs,      u"Close Ctrl+W"_qs, u"-"_qs, u"Quit Carmadel Ctrl+Q"_qs, u"# Edit"_qs, u"Cut Ctrl+X"_qs,
        u"Copy Ctrl+C"_qs, u"Paste Ctrl+V"_qs, u"-"_qs, u"Select all Ctrl+A"_qs,    u"# Help"_qs, u"About Carmadel "_qs,
    };
    EXPECT_EQ(entries, expected);
}

// A language change words the menu bar and an open About sheet anew.
TEST_F(MainWindowTest, TheMenuBarAndTheAboutSheetFollowALanguageChange)
{
    // Separators are not skipped: they add an empty text, which the empty keys in the expected
    // list below stand for.
    const auto titles = [this] {
        QStringList words;
        for (QAction *menu : window.menuBar()->actions()) {
            words.append(menu->text());
            for (QAction *entry : menu->menu()->actions())
                words.append(entry->text());
        }
        return words;
    };
    // Asks for the sheet and its labels anew on each call, so it holds even if a language change
    // replaces them. The sheet must exist, hence the assert before each use.
    const auto aboutSays = [this](const QString &title) {
        const QList<QLabel *> labels = window.aboutSheet()->findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *label) { return label->text() == title; });
    };
    window.show();
    QAction *about = window.menuBar()->actions().constLast()->menu()->actions().constFirst();
    about->trigger();
    ASSERT_NE(window.aboutSheet(), nullptr);
    EXPECT_TRUE(aboutSays(u"About Carmadel"_qs));

    // The stored language has to change before retranslate(), which words the window in the
    // language then in force.
    language.stored = u"pl"_qs;
    window.retranslate();
    QStringList polish;
    // The language is passed explicitly, so the expected words do not depend on the one in force.
    for (const char *key : {"menu.file", "common.close", "", "menu.quit", "menu.edit", "menu.cut", "menu.copy",
                            "menu.paste", "", "common.select_all", "menu.help", "menu.about"})
        polish.append(*key ? MacText::t(QString::fromLatin1(key), {}, DesktopLang::pl) : QString());
    EXPECT_EQ(titles(), polish);
    ASSERT_NE(window.aboutSheet(), nullptr);
    EXPECT_TRUE(window.aboutSheet()->isVisible());
    EXPECT_TRUE(aboutSays(MacText::t(u"menu.about"_qs, {}, DesktopLang::pl)));
}

TEST_F(MainWindowTest, MenuQuitAsksTheQuitRuleAndCloseWithdrawsTheWindow)
{
    // Finds the entry by its shortcut, not its text or place. If no entry has the keys, nothing is
    // triggered and the signal counts below stay at 0.
    const auto trigger = [this](const char *keys) {
        for (QAction *menu : window.menuBar()->actions())
            for (QAction *entry : menu->menu()->actions()) {
                if (entry->shortcut() == QKeySequence(QString::fromLatin1(keys)))
                    entry->trigger();
            }
    };
    QSignalSpy quit(&window, &MainWindow::quitRequested);
    window.present();
    trigger("Ctrl+Q");
    // Quit only sends the request; the window stays up until something else acts on it.
    EXPECT_EQ(quit.size(), 1);
    EXPECT_TRUE(window.isVisible());

    QSignalSpy withdrawn(&window, &MainWindow::withdrawn);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    window.present();
    trigger("Ctrl+W");
    EXPECT_EQ(withdrawn.size(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(lastClosed.size(), 0);
}

// The steps run in order on one object, and each result depends on those before it. Closing the
// window with the menu open still gives true, because the menu is up; closing the menu then gives
// false. A minimised window counts as not showing, so there too the menu alone decides until the
// window is restored.
TEST(WindowPresence, SidesAreVisibleWhileTheWindowShowsOrTheMenuIsOpen)
{
    struct Step
    {
        const char *event;
        bool (WindowPresence::*apply)();
        bool visible;
    };
    const Step steps[] = {
        {"window shown", &WindowPresence::windowShown, true},
        {"menu opened", &WindowPresence::menuOpened, true},
        {"window closed with the menu open", &WindowPresence::windowClosed, true},
        {"menu closed with the window hidden", &WindowPresence::menuClosed, false},
        {"window shown again", &WindowPresence::windowShown, true},
        {"minimised with the menu closed", &WindowPresence::windowMinimized, false},
        {"menu opened while minimised", &WindowPresence::menuOpened, true},
        {"menu closed while minimised", &WindowPresence::menuClosed, false},
        {"restored", &WindowPresence::windowRestored, true},
        {"menu opened and closed over the window", &WindowPresence::menuOpened, true},
        {"menu closed over the window", &WindowPresence::menuClosed, true},
    };
    WindowPresence presence;
    for (const auto &step : steps)
        EXPECT_EQ((presence.*step.apply)(), step.visible) << step.event;
}

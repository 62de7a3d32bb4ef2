/*
 * Renders the snapshot pictures twice, with the child screens supplied and with no factories at
 * all, and requires the onboarding and pairing pictures to differ between the two.
 */
#include "app/screens/childviews/fakechildconsole.h"
#include "app/screens/childviews/fakegatebackend.h"

#include "ChildViews/childscreens.h"
#include "Desktop/uisnapshots.h"

#include "Platform/fake/virtualtime.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ChildSnapshots, TheOnboardingAndPairingPicturesShowTheChildScreens)
{
    Platform::VirtualTime time;
    FakeChildConsole console;
    // Without an enrolled state to show, the console is put into the pairing phase that the second
    // picture needs.
    console.current = FakeChildConsole::waitingToPair();
    ChildScreens screens(console, std::make_shared<FakeGateBackend>(time), time);
    RootView::Factories factories;
    factories.screen = [&screens](AppRoute::Screen screen) { return screens.screen(screen); };

    QTemporaryDir real;
    QTemporaryDir empty;
    const QStringList shots = UiSnapshots::render(real.path(), factories, QStringLiteral("en"), {});
    UiSnapshots::render(empty.path(), {}, QStringLiteral("en"), {});
    for (const char *name : {"onboarding_1100x750.png", "child_pairing_900x650.png"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromLatin1(name);
        ASSERT_TRUE(shots.contains(real.filePath(file)));
        const QImage picture(real.filePath(file));
        // A picture that failed to load would also differ from the empty one, so this is ruled out
        // before the comparison.
        ASSERT_FALSE(picture.isNull());
        // Not the empty screen the root view shows without a view.
        EXPECT_NE(picture, QImage(empty.filePath(file)));
    }
}

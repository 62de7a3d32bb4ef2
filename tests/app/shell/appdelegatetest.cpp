#include "modelharness.h"

#include "Shell/appdelegate.h"
#include "app/shell/headlessshellview.h"
#include "base/settingskeys.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

TEST(AppDelegate, TheSessionManagersDieEndsAManagedComputerOnceWithTheFinalSteps)
{
    ModelHarness h;
    h.settings.setString(SettingsKeys::appMode, QStringLiteral("solo"));
    AppModel &model = h.makeStarted();
    ASSERT_TRUE(model.isManagedDevice());
    HeadlessShellView view;
    AppDelegate delegate(model, view);
    QList<int> codes;
    QObject::connect(&delegate, &AppDelegate::ending, &delegate, [&codes](int code) { codes.append(code); });

    // Qt hands the Die over as the application's Quit event; a session
    // manager that is not answered at once may send it again.
    for (int i = 0; i < 2; ++i) {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }
    EXPECT_EQ(codes, QList<int>{0});
    EXPECT_EQ(h.newLogLines(QStringLiteral("APP_EXIT")).size(), 1);
    EXPECT_EQ(h.child.calls.count(QStringLiteral("stop")), 1);
    EXPECT_TRUE(h.newLogLines(QStringLiteral("APP_QUIT_BLOCKED")).isEmpty());
    EXPECT_FALSE(view.windowShown());
}

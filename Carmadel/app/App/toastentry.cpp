#include "toastentry.h"

#include "Desktop/toastwindow.h"
#include "Platform/linux/qtscheduler.h"
#include "Platform/linux/x11windowshape.h"
#include "Shell/commandlinejobs.h"
#include "Shell/platformchoice.h"
#include "UI/theme.h"

#include <QApplication>

#include <unistd.h>

int runToastJob(PlatformChoice &platforms)
{
    QApplication application(platforms.argc(), platforms.argv());
    QApplication::setQuitOnLastWindowClosed(false);
    // Where no window can show, the agent draws the toast itself.
    if (PlatformChoice::needsNoDisplay(QGuiApplication::platformName()))
        return 1;
    Theme::installAccent();

    Platform::QtScheduler scheduler;
    Platform::X11WindowShape shape;
    ToastWindow window(scheduler, shape);
    const CommandLineJobs::ToastJob job(
        STDIN_FILENO,
        {scheduler, ToastWindow::shownSeconds,
         [&window](const CommandLineJobs::Toast &toast) { window.show(toast.title, toast.body, toast.lang); },
         [](int code) { QCoreApplication::exit(code); }});
    return QApplication::exec();
}

/*
 * Runs a small Qt application around one toast window. The reader passes each toast from standard
 * input to that window and ends the event loop with an exit code, which becomes the function's
 * result.
 */
#include "toastentry.h"

#include "Desktop/toastwindow.h"
#include "Platform/linux/qtscheduler.h"
#include "Platform/linux/x11windowshape.h"
#include "Shell/platformchoice.h"
#include "Shell/toastchannel.h"
#include "UI/theme.h"

#include <QApplication>

#include <unistd.h>

int runToastJob(PlatformChoice &platforms)
{
    QApplication application(platforms.argc(), platforms.argv());
    // Otherwise Qt could end the loop when a toast window closes, before the reader asks for it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Where no window can show, the agent draws the toast itself.
    if (PlatformChoice::needsNoDisplay(QGuiApplication::platformName()))
        return 1;
    Theme::installAccent();

    Platform::QtScheduler scheduler;
    Platform::X11WindowShape shape;
    // Declared before the reader, whose callback refers to it, and so destroyed after it.
    ToastWindow window(scheduler, shape);
    const ToastChannel::Reader reader(
        STDIN_FILENO,
        {scheduler, ToastWindow::shownSeconds,
         [&window](const ToastChannel::Toast &toast) { window.show(toast.title, toast.body, toast.lang); },
         [](int code) { QCoreApplication::exit(code); }});
    return QApplication::exec();
}

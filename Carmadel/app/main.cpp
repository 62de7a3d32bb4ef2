#include "App/appentry.h"
#include "App/busdeadline.h"
#include "App/installedcode.h"
#include "App/toastentry.h"
#include "Shell/platformchoice.h"
#include "Shell/toastchannel.h"

#include <QProcessEnvironment>

int main(int argc, char **argv)
{
    // First, while the process has one thread: the environment loses what
    // would load code from elsewhere, a toast process's too.
    InstalledCode installed(argc, argv);
    // No bus that stays silent holds the start.
    const QStringList silentBuses = BusDeadline::refuseSilentBuses();
    // Chosen before the application object exists: Qt takes its platform
    // when it is created.
    PlatformChoice platforms(installed.argc(), installed.argv(), QProcessEnvironment::systemEnvironment());
    // A toast process starts nothing of the application's.
    QStringList arguments;
    for (int i = 0; i < installed.argc(); ++i)
        arguments.append(QString::fromLocal8Bit(installed.argv()[i]));
    if (ToastChannel::isToastProcess(arguments))
        return runToastJob(platforms);
    return runApplication(platforms, silentBuses);
}

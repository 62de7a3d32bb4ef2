#include "App/appentry.h"
#include "App/toastentry.h"
#include "Shell/commandlinejobs.h"
#include "Shell/platformchoice.h"

#include <QProcessEnvironment>

int main(int argc, char **argv)
{
    // Chosen before the application object exists: Qt takes its platform
    // when it is created.
    PlatformChoice platforms(argc, argv, QProcessEnvironment::systemEnvironment());
    // A toast process starts nothing of the application's.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (CommandLineJobs::isToastJob(arguments))
        return runToastJob(platforms);
    return runApplication(platforms);
}

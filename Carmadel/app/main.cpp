#include "App/appentry.h"
#include "Shell/platformchoice.h"

#include <QProcessEnvironment>

int main(int argc, char **argv)
{
    // Chosen before the application object exists: Qt takes its platform
    // when it is created.
    PlatformChoice platforms(argc, argv, QProcessEnvironment::systemEnvironment());
    return runApplication(platforms);
}

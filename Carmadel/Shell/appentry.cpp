#include "appentry.h"

#include "Platform/linux/xdgpaths.h"
#include "base/buildconfig.h"
#include "base/diag.h"

#include <QApplication>

int runApplication(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    QApplication::setQuitOnLastWindowClosed(false);

    const Platform::XdgPaths paths;
    Diag::setLogFile(paths.logsDir() + QLatin1Char('/')
                     + Diag::fileName(QString::fromLatin1(BuildConfig::bundleIdentifier)));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [] { Diag::log(QStringLiteral("APP_EXIT"), QString()); });
    Diag::log(QStringLiteral("APP_START"),
              QStringLiteral("version=%1 build=%2").arg(QString::fromLatin1(BuildConfig::version),
                                                       QString::fromLatin1(BuildConfig::buildNumber)));
    return application.exec();
}

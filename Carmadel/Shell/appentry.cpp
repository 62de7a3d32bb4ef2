#include "appentry.h"

#include "Platform/linux/qsettingssettings.h"
#include "Platform/linux/xdgpaths.h"
#include "base/buildconfig.h"
#include "base/diag.h"
#include "base/settingskeys.h"
#include "texts/desktoplang.h"

#include <QApplication>

int runApplication(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    QApplication::setQuitOnLastWindowClosed(false);

    Platform::QSettingsSettings settings;
    // The interface language follows the stored choice, read on every lookup.
    DesktopLang::setEnvironment({
        [&settings] { return settings.string(SettingsKeys::language); },
        [&settings](const std::optional<QString> &choice) {
            if (choice)
                settings.setString(SettingsKeys::language, *choice);
            else
                settings.remove(SettingsKeys::language);
        },
        {},
        {},
    });

    const Platform::XdgPaths paths;
    Diag::setLogFile(paths.logsDir() + QLatin1Char('/')
                     + Diag::fileName(QString::fromLatin1(BuildConfig::bundleIdentifier)));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [] { Diag::log(QStringLiteral("APP_EXIT"), QString()); });
    Diag::log(QStringLiteral("APP_START"),
              QStringLiteral("version=%1 build=%2").arg(QString::fromLatin1(BuildConfig::version),
                                                       QString::fromLatin1(BuildConfig::buildNumber)));
    const int status = application.exec();
    DesktopLang::resetEnvironment();
    return status;
}

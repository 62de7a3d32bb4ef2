/*
 * Starts the Linux application and takes it down again. runApplication() names the application,
 * connects the language lookup to the stored settings and opens the log, then builds one
 * Application that holds all backends and controllers. The actual launch waits for the event loop:
 * start() loads the keychain accounts, and launch() then makes the model, delegate, jobs and
 * launch sequence, each handed what came before. On the way out the same objects go in reverse,
 * before the language environment is reset.
 */
#include "appentry.h"

#include "appdelegate.h"
#include "appmodel.h"
#include "childcontrollerside.h"
#include "commandlinejobs.h"
#include "launchsequence.h"
#include "loginitems.h"
#include "shellview.h"
#include "standins.h"

#include "Child/childcontroller.h"
#include "Child/mirukreminders.h"
#include "ParentViews/parentsnapshots.h"
#include "Platform/backgroundactivity.h"
#include "Platform/linux/dbusnotifier.h"
#include "Platform/linux/desktopappcatalog.h"
#include "Platform/linux/installtree.h"
#include "Platform/linux/linuxdeviceinfo.h"
#include "Platform/linux/linuxpoweroff.h"
#include "Platform/linux/localinstancechannel.h"
#include "Platform/linux/logindsystemevents.h"
#include "Platform/linux/procworkspace.h"
#include "Platform/linux/qnetworkinformationmonitor.h"
#include "Platform/linux/qsettingssettings.h"
#include "Platform/linux/qtkeychainsecurestore.h"
#include "Platform/linux/qtscheduler.h"
#include "Platform/linux/systemclock.h"
#include "Platform/linux/systemdlaunchagent.h"
#include "Platform/linux/xdgpaths.h"
#include "base/buildconfig.h"
#include "base/diag.h"
#include "base/settingskeys.h"
#include "server/appinfo.h"
#include "server/carmadelserver.h"
#include "texts/desktoplang.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

QString bundleIdentifier()
{
    return QString::fromLatin1(BuildConfig::bundleIdentifier);
}

// Describes where the executable runs from. Without an install prefix, bundlePath stays empty and
// `installed` is false.
RunningCopy runningCopy(const QString &executable)
{
    RunningCopy copy;
    copy.bundlePath = Platform::InstallTree::prefixOf(executable);
    // The check for a prefix must come first, since an empty optional may not be dereferenced. The
    // canonical path resolves symbolic links, so a linked prefix is judged by its real place.
    copy.installed = copy.bundlePath
        && Platform::InstallTree::isSettled(QFileInfo(*copy.bundlePath).canonicalFilePath());
    return copy;
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    // Flushed at once, so that the text is out even if the process ends abruptly afterwards.
    std::fflush(stream);
}

// The composition root: every backend and controller, made once, in the
// order they depend on each other, and released in reverse.
class Application
{
public:
    // Members are built in the order of their declaration below, whatever the order of this list.
    // The language is passed as a function, so each call sees the current choice rather than the
    // one at start-up.
    Application()
        : workspace([] { return DesktopLang::current(); })
        , appCatalog([] { return DesktopLang::current(); })
        , launchAgent({QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       LoginItems::agentLabel(), bundleIdentifier(), QCoreApplication::applicationFilePath(),
                       LaunchContext::loginItemFlag()},
                      QDBusConnection::sessionBus())
        , systemEvents(workspace, scheduler)
        , child(ChildCollaborators{settings, secureStore, paths, clock, scheduler, workspace, notifier, background,
                                   systemEvents, appCatalog, deviceInfo, launchAgent, networkMonitor, view, miruk,
                                   CarmadelServer::baseURL()})
        , childSide(child, settings)
        , loginItems(launchAgent, settings, runningCopy(QCoreApplication::applicationFilePath()), AppInfo::version(),
                     AppInfo::build())
        , instances(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), bundleIdentifier())
        , powerOff(QDBusConnection::systemBus())
    {
        // Qt emits this when the session manager asks applications to save their data, as at the
        // end of a session. qApp must already exist, so the QApplication has to be made before
        // this object.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, &powerOff, &Platform::PowerOff::announced);
    }

    // Users go before what they use: the sequence was handed the delegate and the jobs, the jobs
    // call the delegate, and the delegate was handed the model. All four are gone before any
    // backend is. If launch() never ran the pointers are null and reset() does nothing.
    ~Application()
    {
        sequence.reset();
        jobs.reset();
        delegate.reset();
        model.reset();
    }

    // Reads the keychain, then launches.
    QCoro::Task<> start()
    {
        const QStringList accounts{SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount};
        // launch() runs only after both accounts have been loaded, so the loop keeps turning in
        // between and nothing below may assume the model exists yet.
        co_await secureStore.load(accounts);
        launch();
    }

    // Builds the model and runs the launch sequence.
    void launch()
    {
        model = std::make_unique<AppModel>(
            AppModel::Collaborators{settings, clock, scheduler, childSide, parent, loginItems});
        delegate = std::make_unique<AppDelegate>(*model, view);
        // The two printers differ: this one ends the line itself, while printError writes the text
        // as it comes.
        const auto printOut = [](const QString &line) { print(stdout, line + u'\n'); };
        const auto printError = [](const QString &line) { print(stderr, line); };
        jobs = std::make_unique<CommandLineJobs>(CommandLineJobs::Collaborators{
            loginItems, updater, stage, scheduler,
            [this](const QString &folder) { ParentSnapshots::render(folder, scheduler); },
            [this](int code) { delegate->endProcess(code); }, printOut, printError});
        sequence = std::make_unique<LaunchSequence>(
            LaunchSequence::Collaborators{settings, clock, scheduler, instances, powerOff, loginItems, updater,
                                          *delegate, *jobs, printError},
            LaunchContext::of(QCoreApplication::arguments(), qEnvironmentVariable("XPC_SERVICE_NAME")));
        sequence->run();
    }

    // The order of declaration is the order of construction, so a member must stand below
    // everything its initializer uses: systemEvents below workspace and scheduler, child below
    // view and miruk, childSide below child.
    Platform::QSettingsSettings settings;
    Platform::XdgPaths paths;
    Platform::SystemClock clock;
    Platform::QtScheduler scheduler;
    Platform::QtKeychainSecureStore secureStore;
    Platform::ProcWorkspace workspace;
    Platform::DBusNotifier notifier;
    Platform::NoBackgroundActivity background;
    Platform::DesktopAppCatalog appCatalog;
    Platform::LinuxDeviceInfo deviceInfo;
    Platform::SystemdLaunchAgent launchAgent;
    Platform::LogindSystemEvents systemEvents;
    Platform::QNetworkInformationMonitor networkMonitor;
    HeadlessShellView view;
    MirukReminders miruk;
    NoParentConsole parent;
    NoUpdater updater;
    NoMirukStage stage;
    ChildController child;
    ChildControllerSide childSide;
    LoginItems loginItems;
    Platform::LocalInstanceChannel instances;
    Platform::LinuxPowerOff powerOff;
    // Empty until launch() fills them from top to bottom.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<CommandLineJobs> jobs;
    std::unique_ptr<LaunchSequence> sequence;
};

} // namespace

int runApplication(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The names are set before any settings or paths are made, because Qt derives its default
    // locations from them.
    QApplication::setOrganizationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    // Otherwise closing the last window would end the event loop, and with it the whole process.
    QApplication::setQuitOnLastWindowClosed(false);

    // Declared outside the block, so that the exit code survives the teardown at its end. The
    // locals go in reverse there: app first and languageSettings last, so language lookups during
    // the teardown still find their settings.
    int status = 0;
    {
        Platform::QSettingsSettings languageSettings;
        // The interface language follows the stored choice, read on every lookup.
        DesktopLang::setEnvironment({
            [&languageSettings] { return languageSettings.string(SettingsKeys::language); },
            [&languageSettings](const std::optional<QString> &choice) {
                // No choice removes the key instead of storing an empty text, so the next lookup
                // finds nothing stored.
                if (choice)
                    languageSettings.setString(SettingsKeys::language, *choice);
                else
                    languageSettings.remove(SettingsKeys::language);
            },
            {},
            {},
        });
        const Platform::XdgPaths paths;
        // Set before Application is built, so that what its constructors log goes to this file.
        Diag::setLogFile(paths.logsDir() + QLatin1Char('/') + Diag::fileName(bundleIdentifier()));

        Application app;
        // The launch runs once the event loop turns, as when launching has finished.
        QTimer::singleShot(0, &application, [&app] { app.start(); });
        status = application.exec();
    }
    // The callbacks refer to languageSettings, which ended with the block, so they are dropped
    // here.
    DesktopLang::resetEnvironment();
    Diag::flush();
    return status;
}

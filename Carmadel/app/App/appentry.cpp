#include "appentry.h"

#include "childconsoleadapter.h"
#include "childshellhooksadapter.h"
#include "childstatusitem.h"
#include "consoleappadapter.h"
#include "gatebackendadapter.h"
#include "parentconsoleadapter.h"
#include "parentstatusitem.h"
#include "startupkeychain.h"
#include "wire.h"

#include "Child/childcontroller.h"
#include "ChildViews/childscreens.h"
#include "Desktop/desktopshellview.h"
#include "Desktop/mainwindow.h"
#include "Desktop/messageboxprompter.h"
#include "Desktop/parentsnapshots.h"
#include "Mascot/mirukdelivery.h"
#include "Mascot/mirukoverlay.h"
#include "Mascot/mirukremindercontroller.h"
#include "Parent/parentcontroller.h"
#include "ParentViews/parentscreens.h"
#include "Platform/backgroundactivity.h"
#include "Platform/linux/dbusnotifier.h"
#include "Platform/linux/desktopappcatalog.h"
#include "Platform/linux/installtree.h"
#include "Platform/linux/keychain/dbussecurestore.h"
#include "Platform/linux/linuxdeviceinfo.h"
#include "Platform/linux/linuxintegritycheck.h"
#include "Platform/linux/linuxpoweroff.h"
#include "Platform/linux/localinstancechannel.h"
#include "Platform/linux/logindsystemevents.h"
#include "Platform/linux/networkmanagermonitor.h"
#include "Platform/linux/pactlaudioinput.h"
#include "Platform/linux/portalmotionpreference.h"
#include "Platform/linux/procworkspace.h"
#include "Platform/linux/qprocesstoolrunner.h"
#include "Platform/linux/qsettingssettings.h"
#include "Platform/linux/qtscheduler.h"
#include "Platform/linux/systemclock.h"
#include "Platform/linux/systemdlaunchagent.h"
#include "Platform/linux/systemdservicenotifier.h"
#include "Platform/linux/x11windowshape.h"
#include "Platform/linux/xdgpaths.h"
#include "Platform/servicewatchdog.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"
#include "Shell/commandlinejobs.h"
#include "Shell/launchsequence.h"
#include "Shell/loginitems.h"
#include "Shell/platformchoice.h"
#include "UI/theme.h"
#include "Update/appupdater.h"
#include "Update/threadforcedexit.h"
#include "Update/updatesettings.h"
#include "base/buildconfig.h"
#include "base/diag.h"
#include "base/settingskeys.h"
#include "server/appinfo.h"
#include "server/carmadelserver.h"
#include "texts/desktoplang.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QSessionManager>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <optional>

namespace {

QString bundleIdentifier()
{
    return QString::fromLatin1(BuildConfig::bundleIdentifier);
}

RunningCopy runningCopy(const QString &executable)
{
    RunningCopy copy;
    copy.bundlePath = Platform::InstallTree::prefixOf(executable);
    copy.installed
        = copy.bundlePath && Platform::InstallTree::isSettled(QFileInfo(*copy.bundlePath).canonicalFilePath());
    return copy;
}

// The session manager may save the session at any time and, at a log-out,
// ask before it ends it; a question is not an end (its Die is, see
// AppDelegate). It never restarts the application: the launch agent and the
// login item start it, each by its own rules.
void declineSessionRestart(QGuiApplication &application)
{
    const auto never = [](QSessionManager &manager) { manager.setRestartHint(QSessionManager::RestartNever); };
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, never);
    QObject::connect(&application, &QGuiApplication::saveStateRequest, &application, never);
}

// The session bus and the system bus, connected side by side, each on a
// worker; a bus that is not there is refused at once, and one that stayed
// silent was made so before the start (BusDeadline).
QFuture<void> connectBuses()
{
    QFuture<void> system = QtConcurrent::run([] { QDBusConnection::systemBus(); });
    return QtConcurrent::run([system]() mutable {
        QDBusConnection::sessionBus();
        system.waitForFinished();
    });
}

// Reading the font database (fontconfig's configuration and every installed
// face) is the longest part of laying out the first screen. A start whose
// window opens whatever the stored state says reads it on a worker while the
// buses connect and the composition root is made; the first text laid out
// waits for it under Qt's own lock. A start in the background and a job read
// no fonts here: the idle agent keeps none.
QFuture<void> readFontsForTheWindow(const LaunchContext &context)
{
    if (!WindowRule::opensForAnyState(context) || CommandLineJobs::parse(context.arguments, bundleIdentifier()))
        return {};
    return QtConcurrent::run([] { QFontDatabase::families(); });
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The composition root: every backend and controller, made once, in the
// order they depend on each other, and released in reverse.
class Application
{
public:
    explicit Application(Platform::SystemdServiceNotifier &serviceManager)
        : serviceNotifier(serviceManager)
        , workspace([] { return DesktopLang::current(); })
        , appCatalog([] { return DesktopLang::current(); })
        , launchAgent({QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       LoginItems::agentLabel(), bundleIdentifier(), QCoreApplication::applicationFilePath(),
                       LaunchContext::loginItemFlag()},
                      QDBusConnection::sessionBus(), tools)
        , integrityCheck({{launchAgent.unitName(), launchAgent.unitPath(), launchAgent.unitText()},
                          Platform::LinuxIntegrityCheck::accountHome()},
                         QDBusConnection::sessionBus())
        , systemEvents(workspace, scheduler)
        , child(ChildCollaborators{.settings = settings,
                                   .secureStore = secureStore,
                                   .paths = paths,
                                   .clock = clock,
                                   .scheduler = scheduler,
                                   .workspace = workspace,
                                   .notifier = notifier,
                                   .backgroundActivity = background,
                                   .systemEvents = systemEvents,
                                   .appCatalog = appCatalog,
                                   .deviceInfo = deviceInfo,
                                   .launchAgent = launchAgent,
                                   .integrityCheck = integrityCheck,
                                   .networkMonitor = networkMonitor,
                                   .shell = hooks,
                                   .miruk = miruk,
                                   .serviceBaseURL = CarmadelServer::baseURL()})
        , parentController(ParentCollaborators{
              settings, secureStore, clock, scheduler, notifier, deviceInfo, CarmadelServer::baseURL(), {}})
        , loginItems(launchAgent, settings, runningCopy(QCoreApplication::applicationFilePath()), AppInfo::version(),
                     AppInfo::build())
        , instances(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), bundleIdentifier())
        , powerOff(QDBusConnection::systemBus())
    {
    }

    ~Application()
    {
        sequence.reset();
        jobs.reset();
        delegate.reset();
        hooks.setView(nullptr);
        view.reset();
        childScreens.reset();
        childConsole.reset();
        consoleApp.reset();
        model.reset();
        parentController.stop();
    }

    // Builds the model and runs the launch sequence.
    void launch(const LaunchContext &context)
    {
        watchdog.start();
        model = std::make_unique<AppModel>(
            AppModel::Collaborators{settings, clock, scheduler, child, parentController, loginItems});
        childConsole = std::make_unique<ChildConsoleAdapter>(*model, child);
        childScreens = std::make_unique<ChildScreens>(
            *childConsole, std::make_shared<GateBackendAdapter>(*model, child, updater), scheduler);
        consoleApp = std::make_unique<ConsoleAppAdapter>(*model, child, clock);
        view = std::make_unique<DesktopShellView>(DesktopShellView::Collaborators{
            *model, settings, scheduler, loginItems, updater, windowShape, screens(),
            [this](StatusMenuSnapshot &snapshot) { ChildStatusItem::read(child, snapshot); },
            [this] { ChildStatusItem::askExtra(&child); },
            [this](StatusMenuSnapshot &snapshot) { ParentStatusItem::read(parentController, snapshot); },
            showsWindows});
        delegate = std::make_unique<AppDelegate>(*model, *view);
        QObject::connect(delegate.get(), &AppDelegate::ending, delegate.get(),
                         [](int code) { QCoreApplication::exit(code); });
        wire({*model, *delegate, *view, hooks, updater, launchAgent});
        const auto printOut = [](const QString &line) { print(stdout, line + u'\n'); };
        const auto printError = [](const QString &line) { print(stderr, line); };
        jobs = std::make_unique<CommandLineJobs>(CommandLineJobs::Collaborators{
            loginItems, updater, overlay, scheduler,
            [this](const QString &folder) { ParentSnapshots::render(folder, scheduler, screens()); },
            [this](int code) { delegate->endProcess(code); }, printOut, printError});
        sequence = std::make_unique<LaunchSequence>(
            LaunchSequence::Collaborators{settings, clock, scheduler, instances, powerOff, loginItems, updater,
                                          *delegate, *jobs, printError,
                                          [this]() -> QCoro::Task<> { co_await StartupKeychain::read(secureStore); }},
            context);
        sequence->run();
    }

    // The screens and the gate sheet that the root view shows.
    RootView::Factories screens()
    {
        RootView::Factories factories;
        factories.screen = [this](AppRoute::Screen screen) -> QWidget * {
            if (QWidget *parentScreen = ParentScreens::make(screen, parentConsole, *consoleApp, scheduler))
                return parentScreen;
            return childScreens->screen(screen);
        };
        factories.gateSheet
            = [this](const QString &intent, QWidget *parent) { return childScreens->gateSheet(intent, parent); };
        factories.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
        return factories;
    }

    Platform::SystemdServiceNotifier &serviceNotifier;
    Platform::QSettingsSettings settings;
    Platform::XdgPaths paths;
    Platform::SystemClock clock;
    Platform::QtScheduler scheduler;
    Platform::ServiceWatchdog watchdog{serviceNotifier, scheduler};
    Platform::QProcessToolRunner tools;
    Platform::DBusSecureStore secureStore{settings};
    Platform::ProcWorkspace workspace;
    Platform::DBusNotifier notifier;
    Platform::NoBackgroundActivity background;
    Platform::DesktopAppCatalog appCatalog;
    Platform::LinuxDeviceInfo deviceInfo;
    Platform::SystemdLaunchAgent launchAgent;
    Platform::LinuxIntegrityCheck integrityCheck;
    Platform::LogindSystemEvents systemEvents;
    Platform::NetworkManagerMonitor networkMonitor{QDBusConnection::systemBus()};
    ChildShellHooksAdapter hooks;
    Platform::PactlAudioInput audioInput{tools};
    Platform::PortalMotionPreference motion;
    Platform::X11WindowShape windowShape;
    MirukOverlay overlay{clock, scheduler, motion, windowShape};
    // The platform without windows (no display opened) shows no overlay and
    // no toast: its notifications carry their texts.
    const bool showsWindows = !PlatformChoice::needsNoDisplay(QGuiApplication::platformName());
    MirukDelivery delivery{audioInput, showsWindows ? &overlay : nullptr, notifier};
    MirukReminderController miruk{settings, clock, scheduler, delivery};
    QNetworkAccessManager network;
    MessageBoxPrompter prompter{[this](const QString &title, const QString &body) { hooks.showToast(title, body); }};
    ThreadForcedExit forcedExit;
    AppUpdater updater{UpdateSettings::forThisBuild(),
                       {tools, scheduler, launchAgent, paths, network, prompter, forcedExit}};
    ChildController child;
    ParentController parentController;
    ParentConsoleAdapter parentConsole{parentController};
    LoginItems loginItems;
    Platform::LocalInstanceChannel instances;
    Platform::LinuxPowerOff powerOff;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ChildConsoleAdapter> childConsole;
    std::unique_ptr<ChildScreens> childScreens;
    std::unique_ptr<ConsoleAppAdapter> consoleApp;
    std::unique_ptr<ShellView> view;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<CommandLineJobs> jobs;
    std::unique_ptr<LaunchSequence> sequence;
};

} // namespace

int runApplication(PlatformChoice &platforms, const QStringList &silentBuses)
{
    // First: it takes the service manager's variables before any other thread
    // reads the environment or a process is started.
    Platform::SystemdServiceNotifier serviceNotifier;
    QApplication application(platforms.argc(), platforms.argv());
    declineSessionRestart(application);
    QApplication::setOrganizationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationName(QStringLiteral("Carmadel"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::version));
    QApplication::setQuitOnLastWindowClosed(false);
    Theme::installAccent();

    int status = 0;
    {
        Platform::QSettingsSettings languageSettings;
        // The interface language follows the stored choice, read on every lookup.
        DesktopLang::setEnvironment({
            [&languageSettings] { return languageSettings.string(SettingsKeys::language); },
            [&languageSettings](const std::optional<QString> &choice) {
                if (choice)
                    languageSettings.setString(SettingsKeys::language, *choice);
                else
                    languageSettings.remove(SettingsKeys::language);
            },
            {},
            {},
        });
        const Platform::XdgPaths paths;
        Diag::setLogFile(paths.logsDir() + QLatin1Char('/') + Diag::fileName(bundleIdentifier()));
        Diag::log(QStringLiteral("APP_PLATFORM"), platforms.report(QGuiApplication::platformName()));
        for (const QString &bus : silentBuses)
            Diag::log(QStringLiteral("BUS_SILENT"), bus);

        // The backends use their bus from their constructors, and connecting
        // to a bus holds the calling thread until its daemon has answered: the
        // buses are connected on workers while the event loop turns, and the
        // composition root is made and launched once both are there (or
        // refused), as when launching has finished.
        const LaunchContext context
            = LaunchContext::of(QCoreApplication::arguments(), qEnvironmentVariable("XPC_SERVICE_NAME"));
        QFuture<void> fonts = readFontsForTheWindow(context);
        std::optional<Application> app;
        QFutureWatcher<void> buses;
        QObject::connect(&buses, &QFutureWatcher<void>::finished, &application, [&app, &serviceNotifier, &context] {
            app.emplace(serviceNotifier);
            app->launch(context);
        });
        buses.setFuture(connectBuses());
        status = application.exec();
        // The platform's font database goes with the application object.
        fonts.waitForFinished();
    }
    DesktopLang::resetEnvironment();
    Diag::flush();
    return status;
}

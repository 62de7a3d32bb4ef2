/*
 * Runs a child controller against a given service, with in-memory stores filled as if pairing had
 * already taken place. start() seeds the stores, builds the controller from the members, activates
 * it and spins a local event loop until the link is up or the wait runs out.
 */
#include "benchagent.h"

#include "base/settingskeys.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

namespace {
constexpr int waitMs = 30'000;
}

BenchAgent::BenchAgent(QUrl service, Platform::DesktopFolders folders)
    : m_service(std::move(service))
    , m_workspace([] { return DesktopLang(DesktopLang::en); }, std::move(folders))
    , m_systemEvents(m_workspace, m_scheduler)
{
}

BenchAgent::~BenchAgent()
{
    // Null when start() never ran. Stopping here happens while the members handed to the
    // controller still exist.
    if (m_controller)
        m_controller->stop();
}

bool BenchAgent::start()
{
    m_settings.setString(SettingsKeys::deviceId, QStringLiteral("dev_bench"));
    m_settings.setString(SettingsKeys::familyId, QStringLiteral("fam_bench"));
    m_settings.setString(SettingsKeys::childName, QStringLiteral("Mai"));
    m_settings.setBoolean(SettingsKeys::isPaired, true);
    m_settings.setString(SettingsKeys::pairedServerHost, m_service.host());
    m_secureStore.setStored(SettingsKeys::deviceSecretAccount, QStringLiteral("secret_bench"));
    QCoro::waitFor(m_secureStore.load({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount},
                                      Platform::SecureStore::Prompt::never));
    m_controller = std::make_unique<ChildController>(ChildCollaborators{
        .settings = m_settings,
        .secureStore = m_secureStore,
        .paths = m_paths,
        .clock = m_clock,
        .scheduler = m_scheduler,
        .workspace = m_workspace,
        .notifier = m_notifier,
        .backgroundActivity = m_background,
        .systemEvents = m_systemEvents,
        .appCatalog = m_appCatalog,
        .deviceInfo = m_deviceInfo,
        .launchAgent = m_launchAgent,
        .integrityCheck = m_integrityCheck,
        .networkMonitor = m_networkMonitor,
        .shell = m_shell,
        .miruk = m_miruk,
        .serviceBaseURL = m_service,
    });
    // Started as the application starts the child side.
    m_controller->loadStoredIdentity();
    m_controller->installSystemObservers();
    m_controller->enterActive();
    const ChildPublished &published = m_controller->published();
    const auto connected = [&published] { return published.connection() == RealtimeClient::Status::connected; };
    QEventLoop loop;
    // With `loop` as context the connection ends with this function, and so do the lambda's
    // references to locals.
    QObject::connect(&published, &ChildPublished::connectionStatusChanged, &loop, [&] {
        if (connected())
            loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    // The link may be up already, and a quit() before exec() has no effect: without this check the
    // loop would run until the timer fires.
    if (!connected())
        loop.exec();
    // The timer ends the loop too, so the state is asked again.
    return connected();
}

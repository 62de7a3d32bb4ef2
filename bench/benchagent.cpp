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
        m_settings, m_secureStore, m_paths, m_clock, m_scheduler, m_workspace, m_notifier, m_background, m_systemEvents,
        m_appCatalog, m_deviceInfo, m_launchAgent, m_integrityCheck, m_networkMonitor, m_shell, m_miruk, m_service});
    // Started as the application starts the child side.
    m_controller->loadStoredIdentity();
    m_controller->installSystemObservers();
    m_controller->enterActive();
    const ChildPublished &published = m_controller->published();
    const auto connected = [&published] { return published.connection() == RealtimeClient::Status::connected; };
    QEventLoop loop;
    QObject::connect(&published, &ChildPublished::connectionStatusChanged, &loop, [&] {
        if (connected())
            loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    if (!connected())
        loop.exec();
    return connected();
}

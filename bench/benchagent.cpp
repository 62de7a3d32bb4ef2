#include "benchagent.h"

#include "base/settingskeys.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSignalSpy>

namespace {
constexpr int waitMs = 30'000;
}

BenchAgent::BenchAgent(const QStringList &dataDirs)
    : m_workspace([] { return DesktopLang(DesktopLang::en); }, dataDirs)
    , m_systemEvents(m_workspace, m_scheduler)
{
    for (const char *path : {"api/v1/devices/heartbeat", "api/v1/commands/ack", "api/v1/commands/local-report"})
        service.reply("POST", QString::fromLatin1(path), 200);
    for (const char *path : {"api/v1/devices/sync", "api/v1/devices/policy", "api/v1/commands/pending"})
        service.reply("GET", QString::fromLatin1(path), 200);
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
    m_settings.setString(SettingsKeys::pairedServerHost, service.baseUrl().host());
    m_secureStore.setStored(SettingsKeys::deviceSecretAccount, QStringLiteral("secret_bench"));
    QCoro::waitFor(m_secureStore.load({SettingsKeys::deviceSecretAccount, SettingsKeys::pendingSecretAccount}));
    m_controller = std::make_unique<ChildController>(ChildCollaborators{
        m_settings, m_secureStore, m_paths, m_clock, m_scheduler, m_workspace, m_notifier, m_background,
        m_systemEvents, m_appCatalog, m_deviceInfo, m_launchAgent, m_networkMonitor, m_shell, m_miruk, service.baseUrl()});
    // Started as the application starts the child side.
    m_controller->loadStoredIdentity();
    m_controller->installSystemObservers();
    m_controller->enterActive();
    QSignalSpy status(m_controller.get(), &ChildController::connectionStatusChanged);
    while (m_controller->connection() != RealtimeClient::Status::connected) {
        if (!status.wait(waitMs))
            return false;
    }
    return true;
}

void BenchAgent::pushLock()
{
    const QString id = QStringLiteral("cmd-bench-%1").arg(++m_commands);
    service.push({{QStringLiteral("type"), QStringLiteral("EXECUTE_COMMAND")},
                  {QStringLiteral("command"),
                   QJsonObject{{QStringLiteral("commandId"), id},
                               {QStringLiteral("type"), QStringLiteral("LOCK_APP")},
                               {QStringLiteral("createdAtEpoch"), m_clock.now().wholeEpochSeconds()},
                               {QStringLiteral("ttlSeconds"), 900}}}});
}

#include "childcontroller.h"

#include "Platform/deviceinfo.h"
#include "Platform/settings.h"
#include "base/json.h"
#include "base/scheduler.h"
#include "base/settingskeys.h"
#include "server/synccadence.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {
// How long an issued code lives when the service does not say.
constexpr double defaultCodeLifetime = 600;
// How long a failed code request waits before it is tried again.
constexpr double codeRetryDelay = 15;
}

void ChildController::beginPairing()
{
    // A paired computer whose keychain is locked waits for it: a new pairing
    // would replace a family that still holds this computer.
    if (m_identity->awaitingKeychain()) {
        setPhase(Phase::active);
        waitForKeychain(true);
        return;
    }
    m_pairingWaited = 0;
    m_pairingLastPoll = 0;
    setPhase(Phase::pairing);
    setPairingError(std::nullopt);
    // A running countdown, the shown code and its secret stay until this
    // request's outcome replaces them.
    launch(requestPairingCode());
}

QCoro::Task<> ChildController::requestPairingCode()
{
    QPointer self(this);
    const quint64 run = m_pairingRun;
    const std::optional<QString> name = co_await m_deviceInfo.deviceName();
    if (!self || !pairingContinues(run))
        co_return;

    const QJsonObject body = DeviceAPI::pairingRequestBody(
        m_identity->deviceId(), m_deviceInfo.osVersion(),
        name && !name->isEmpty() ? *name : MacText::t(QStringLiteral("child.default_mac_name")));
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().requestPairingCode(body));
    if (!self || !pairingContinues(run))
        co_return;

    if (!reply.body) {
        setPairingError(reply.error.value_or(APIError::offline()).errorDescription());
        m_pairingTimer = m_scheduler.singleShot(codeRetryDelay, 0, [this] { launch(requestPairingCode()); });
        co_return;
    }
    const std::optional<QString> code = Json::optionalString(*reply.body, QStringLiteral("pairingCode"));
    const std::optional<QString> secret = Json::optionalString(*reply.body, QStringLiteral("sharedSecret"));
    if (!code || !secret || secret->isEmpty()) {
        setPairingError(MacText::t(QStringLiteral("child.code_failed")));
        co_return;
    }
    m_identity->storePendingSecret(*secret);
    setPairingCode(*code);
    setPairingSecondsLeft(
        Json::saturatingInt(Json::number(*reply.body, QStringLiteral("ttlSeconds"), defaultCodeLifetime)));
    setPairingError(std::nullopt);
    startPairingTimer();
}

void ChildController::startPairingTimer()
{
    m_pairingTimer = m_scheduler.repeating(1, 0, [this] { launch(pairingTick()); });
}

QCoro::Task<> ChildController::pairingTick()
{
    if (m_phase == Phase::active)
        co_return;
    ++m_pairingWaited;
    setPairingSecondsLeft(m_pairingSecondsLeft - 1);
    if (m_pairingSecondsLeft <= 0) {
        m_pairingTimer.reset();
        co_await requestPairingCode();
        co_return;
    }
    if (!SyncCadence::shouldPollPairing(m_pairingWaited, m_pairingLastPoll))
        co_return;
    m_pairingLastPoll = m_pairingWaited;
    co_await checkPairingStatus();
}

QCoro::Task<> ChildController::checkPairingStatus()
{
    if (m_identity->pendingSecret().isEmpty() || m_pairingCode.isEmpty())
        co_return;
    QPointer self(this);
    const quint64 run = m_pairingRun;
    const QString code = m_pairingCode;
    const QString secret = m_identity->pendingSecret();

    // Built apart from the co_await: see the gcc 12 note in the README.
    const DeviceAPI::Credentials pending{m_identity->deviceId(), secret};
    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().pairingStatus(pending, code));
    // Checks overlap: an answer about a code that was replaced meanwhile, or
    // one that comes once the pairing ended (confirmed by an earlier answer,
    // stopped or given up), is stale.
    if (!self || !reply.body || !pairingContinues(run) || m_pairingCode != code
        || m_identity->pendingSecret() != secret)
        co_return;

    const QString status = Json::string(*reply.body, QStringLiteral("status"));
    if (status == u"EXPIRED") {
        co_await requestPairingCode();
        co_return;
    }
    const QString familyId = Json::string(*reply.body, QStringLiteral("familyId"));
    if (status != u"CONFIRMED" || familyId.isEmpty())
        co_return;

    endPairing();
    m_settings.remove(SettingsKeys::familyPinVerifiersBound);
    m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
    const QString childId = Json::string(*reply.body, QStringLiteral("childId"));
    m_identity->store(familyId, Json::string(*reply.body, QStringLiteral("childName")), secret);
    m_settings.setString(SettingsKeys::childId, childId);
    m_stateModel->store(ChildState());
    enterActive();
    co_await submitPermissionCheck();
    if (self && onPairedStateChange)
        onPairedStateChange();
}

bool ChildController::pairingContinues(quint64 run) const
{
    return run == m_pairingRun && m_phase == Phase::pairing;
}

void ChildController::endPairing()
{
    m_pairingTimer.reset();
    ++m_pairingRun;
}

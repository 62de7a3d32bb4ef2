/*
 * Runs the exchanges with the service: the heartbeat, the combined sync, and the older pair of
 * calls that can stand in for it. A heartbeat reply whose policy version calls for a fetch leads
 * into syncAll(). Both routes feed the same handlePendingRows(), reconcileServerLimit() and
 * applyPolicy(), so the outcome reaches m_stateModel in the same way whichever calls the service
 * supports. The controller can be destroyed while a call is awaited, so a QPointer is checked
 * before members are used again.
 */
#include "childcontroller.h"

#include "Ports/mirukreminders.h"

#include "base/calendar.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/json.h"
#include "server/serversyncrules.h"
#include "texts/mactext.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
// How long the older pair of calls stands in for the combined sync call
// before the combined call is tried again.
constexpr double legacyRetryDelay = 3600;

const QString pendingSource = QStringLiteral("hàng đợi");
}

QCoro::Task<> ChildController::sendHeartbeat()
{
    if (isSolo() || !hasCredentials() || !isActive())
        co_return;
    QPointer self(this);

    const Date now = currentTime();
    m_usage.flush(now);
    // While enforcement is paused the server is told so, with no lock end, whatever the stored
    // state would say.
    const ChildState::HeartbeatLock lock = m_published->enforcing()
        ? m_stateModel->state().heartbeatLock(now, m_clock.calendar())
        : ChildState::HeartbeatLock{QStringLiteral("PAUSED"), 0};
    qint64 lockUntil = lock.untilEpoch;
    // A lock end travels in the server's clock; -1 (no end) and 0 stay.
    if (lockUntil > 0)
        lockUntil = Json::saturatingAdd(lockUntil, Json::saturatingInt64(std::round(m_session->serverOffset())));

    DeviceAPI::Heartbeat heartbeat;
    heartbeat.deviceId = m_identity->deviceId();
    heartbeat.policyVersion = m_stateModel->state().policyVersion;
    heartbeat.shieldActive = m_published->enforcing() && m_stateModel->state().isLocked(now, m_clock.calendar());
    heartbeat.lockState = lock.state;
    heartbeat.lockUntilEpoch = lockUntil;
    heartbeat.usageDate = m_usage.date();
    heartbeat.usageSeconds = m_usage.seconds();
    const ServiceReply reply = co_await DeviceSession::settled(
        m_session->api().heartbeat(credentials(), DeviceAPI::heartbeatBody(heartbeat)));
    if (!self || !m_session->accepted(reply))
        co_return;
    m_session->adoptServerClock(*reply.body);
    const std::optional<qint64> version = Json::optionalInteger(*reply.body, QStringLiteral("policyVersion"));
    // Remembered for refreshPolicyUnlessHeartbeatsCarryIt(): when replies carry no version, a
    // heartbeat cannot reveal a changed policy and it has to be fetched separately.
    m_heartbeatCarriesPolicyVersion = version.has_value();
    if (ServerSyncRules::shouldFetchPolicy(version, m_stateModel->state().policyVersion))
        co_await syncAll();
}

void ChildController::refreshPolicyUnlessHeartbeatsCarryIt()
{
    if (!m_heartbeatCarriesPolicyVersion)
        launch(syncPolicy());
}

QCoro::Task<> ChildController::syncAll()
{
    if (isSolo() || !isActive())
        co_return;
    QPointer self(this);

    // The flag has three values: unset until the combined call has been judged, true once it has
    // worked, false while the older pair replaces it.
    if (m_deviceSyncSupported == false) {
        if (currentTime() < m_deviceSyncRetryAt) {
            co_await pollPending();
            if (self)
                co_await syncPolicy();
            co_return;
        }
        // The waiting time is over, so the combined call below gets another chance. Marked
        // unsupported at 10:00, it is tried again by the first sync from 11:00 on.
        m_deviceSyncSupported.reset();
    }

    const ServiceReply reply
        = co_await DeviceSession::settled(m_session->api().sync(credentials(), m_stateModel->state().policyVersion));
    if (!self)
        co_return;
    if (!reply.body) {
        // Neither body nor error means the call failed outside the API's own errors, which tells
        // nothing about the service or this device.
        if (!reply.error)
            co_return;
        if (!ServerSyncRules::shouldTryLegacy(reply.error->status)) {
            m_session->noteResponse(*reply.error);
            co_return;
        }
        // The older pair serves as a probe. Only when both calls succeed is the combined one set
        // aside for an hour; if either fails, the flag stays as it was and the next sync starts
        // with the combined call again.
        const bool pending = co_await pollPending();
        if (!self)
            co_return;
        const bool policy = co_await syncPolicy();
        if (!self || !pending || !policy)
            co_return;
        m_deviceSyncSupported = false;
        m_deviceSyncRetryAt = currentTime() + legacyRetryDelay;
        Diag::log(
            QStringLiteral("SYNC_LEGACY"),
            QStringLiteral("/devices/sync trả %1 nhưng pending + policy chạy được: dùng cặp cũ, thử lại sau 1 giờ")
                .arg(reply.error->status));
        co_return;
    }

    const QJsonObject &body = *reply.body;
    if (m_deviceSyncSupported != true)
        Diag::log(QStringLiteral("SYNC_OK"), QStringLiteral("máy chủ có /devices/sync, dùng một lần gọi gộp"));
    m_deviceSyncSupported = true;
    m_session->noteAccepted();
    m_session->adoptServerClock(body);

    co_await handlePendingRows(body.value(QStringLiteral("pendingCommands")));
    if (!self)
        co_return;
    if (reconcileServerLimit(body)) {
        Diag::log(QStringLiteral("LIMIT_RECONCILED"),
                  QStringLiteral("theo máy chủ: ")
                      + (m_stateModel->state().lastServerLimit == true ? QStringLiteral("đang bật")
                                                                       : QStringLiteral("chưa bật")));
        evaluate();
    }
    const QJsonValue policy = body.value(QStringLiteral("policy"));
    // The policy is applied only if the server marks it as changed and sends it as an object; a
    // missing or non-boolean flag counts as unchanged.
    if (body.value(QStringLiteral("policyChanged")) == QJsonValue(true) && policy.isObject())
        applyPolicy(policy.toObject());
    co_await refreshPinVerifiers(false);
}

QCoro::Task<bool> ChildController::syncPolicy()
{
    // A solo device has nothing to fetch, which counts as success; an inactive one reports
    // failure.
    if (isSolo())
        co_return true;
    if (!isActive())
        co_return false;
    QPointer self(this);

    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().policy(credentials()));
    if (!self || !m_session->accepted(reply))
        co_return false;
    const QJsonObject &body = *reply.body;
    m_session->adoptServerClock(body);
    const qint64 minutes = Json::integer(body, QStringLiteral("extraTimeRequestMinutes"));
    // Zero or a negative number leaves the minutes published earlier in place.
    if (minutes > 0)
        m_published->setExtraRequestMinutes(Json::saturatingInt(double(minutes)));
    applyPolicy(body);
    if (reconcileServerLimit(body))
        evaluate();
    co_return true;
}

QCoro::Task<bool> ChildController::pollPending()
{
    if (isSolo())
        co_return true;
    if (!isActive())
        co_return false;
    QPointer self(this);

    const ServiceReply reply = co_await DeviceSession::settled(m_session->api().pendingCommands(credentials()));
    if (!self || !m_session->accepted(reply))
        co_return false;
    co_await handlePendingRows(reply.body->value(QStringLiteral("pendingCommands")));
    co_return true;
}

QCoro::Task<> ChildController::handlePendingRows(QJsonValue rows)
{
    // Anything but an array of objects counts as no commands.
    const QJsonArray entries = rows.toArray();
    if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue &row) { return row.isObject(); }))
        co_return;
    QList<IncomingCommand> commands;
    for (const QJsonValue &row : entries) {
        // Rows that do not decode are skipped, and the others keep their order.
        if (auto command = IncomingCommand::fromPendingRow(row.toObject()))
            commands.append(*command);
    }
    QPointer self(this);
    for (const IncomingCommand &command : std::as_const(commands)) {
        // Commands run one after another, each finished before the next starts.
        co_await process(command, pendingSource);
        if (!self)
            co_return;
    }
}

bool ChildController::reconcileServerLimit(const QJsonObject &reply)
{
    // A missing or non-boolean value is passed on as "not stated" rather than as false.
    const QJsonValue limit = reply.value(QStringLiteral("limitEnabled"));
    // Reconciled on a copy, so the model is written and announced only when the rules report a
    // change. The caller then has to call evaluate() for it to take effect.
    ChildState reconciled = m_stateModel->state();
    if (!ServerSyncRules::reconcileLimit(reconciled, limit.isBool() ? std::optional(limit.toBool()) : std::nullopt))
        return false;
    m_stateModel->store(std::move(reconciled));
    return true;
}

void ChildController::applyPolicy(const QJsonObject &policy)
{
    QList<ScheduleRule> rules;
    const QJsonArray entries = Json::array(policy, QStringLiteral("scheduleRules"));
    if (std::all_of(entries.begin(), entries.end(), [](const QJsonValue &entry) { return entry.isObject(); })) {
        for (const QJsonValue &entry : entries) {
            if (auto rule = ScheduleRule::fromJson(entry.toObject()))
                rules.append(*rule);
        }
    }
    const qint64 version = Json::integer(policy, QStringLiteral("policyVersion"));
    // The reminder settings are taken from every policy, an older one too.
    m_miruk.updateSettings(policy);
    // A late reply must not undo a newer policy: with version 7 held, 6 is dropped while 7 and 8
    // are applied. Version 0 skips the comparison.
    if (version != 0 && version < m_stateModel->state().policyVersion)
        return;
    ChildState updated = m_stateModel->state();
    updated.scheduleRules = rules;
    updated.policyVersion = version;
    m_stateModel->store(std::move(updated));
    evaluate();
}

void ChildController::noteResponse(const APIError &error)
{
    m_session->noteResponse(error);
}

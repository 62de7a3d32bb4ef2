#include "pairingflow.h"

#include "childidentity.h"
#include "devicesession.h"
#include "tasklauncher.h"

#include "Platform/deviceinfo.h"
#include "base/diag.h"
#include "base/json.h"
#include "base/scheduler.h"
#include "server/synccadence.h"
#include "texts/mactext.h"

#include <QPointer>

namespace {
// How long an issued code lives when the service does not say.
constexpr double defaultCodeLifetime = 600;
// How long a failed code request waits before it is tried again.
constexpr double codeRetryDelay = 15;
// How long a confirmed identity that could not be kept waits before it is
// handed over again.
constexpr double handOverRetryDelay = 5;
}

PairingFlow::PairingFlow(ChildIdentity &identity, DeviceSession &session, Platform::DeviceInfo &deviceInfo,
                         Scheduler &scheduler, TaskLauncher &tasks, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_identity(identity)
    , m_session(session)
    , m_deviceInfo(deviceInfo)
    , m_scheduler(scheduler)
    , m_tasks(tasks)
    , m_hooks(std::move(hooks))
{
}

PairingFlow::~PairingFlow() = default;

void PairingFlow::begin()
{
    m_waited = 0;
    m_lastPoll = 0;
    m_refusal.reset();
    setError(std::nullopt);
    m_tasks.launch(requestCode());
}

void PairingFlow::pairAgain()
{
    Diag::log(QStringLiteral("CHILD_PAIRS_AGAIN"),
              QStringLiteral("keychain không còn khóa của máy, giữ giới hạn đã lưu, chờ ba mẹ ghép đôi lại"));
    begin();
}

QCoro::Task<> PairingFlow::requestCode()
{
    QPointer self(this);
    const quint64 run = m_run;
    const std::optional<QString> name = co_await m_deviceInfo.deviceName();
    if (!self || !continues(run))
        co_return;

    const QJsonObject body = DeviceAPI::pairingRequestBody(
        m_identity.deviceId(), m_deviceInfo.osVersion(),
        name && !name->isEmpty() ? *name : MacText::t(QStringLiteral("child.default_mac_name")));
    const DeviceSession::Reply reply = co_await DeviceSession::settled(m_session.api().requestPairingCode(body));
    if (!self || !continues(run))
        co_return;

    if (!reply.body) {
        setError(reply.error.value_or(APIError::offline()).errorDescription());
        m_timer = m_scheduler.singleShot(codeRetryDelay, 0, [this] { m_tasks.launch(requestCode()); });
        co_return;
    }
    const std::optional<QString> code = Json::optionalString(*reply.body, QStringLiteral("pairingCode"));
    const std::optional<QString> secret = Json::optionalString(*reply.body, QStringLiteral("sharedSecret"));
    if (!code || !secret || secret->isEmpty()) {
        setError(MacText::t(QStringLiteral("child.code_failed")));
        co_return;
    }
    m_identity.storePendingSecret(*secret);
    setCode(*code);
    setSecondsLeft(Json::saturatingInt(Json::number(*reply.body, QStringLiteral("ttlSeconds"), defaultCodeLifetime)));
    setError(m_refusal);
    startCountdown();
}

void PairingFlow::startCountdown()
{
    m_timer = m_scheduler.repeating(1, 0, [this] { m_tasks.launch(tick()); });
}

QCoro::Task<> PairingFlow::tick()
{
    if (!showsPairing())
        co_return;
    ++m_waited;
    setSecondsLeft(m_secondsLeft - 1);
    if (m_secondsLeft <= 0) {
        m_timer.reset();
        co_await requestCode();
        co_return;
    }
    if (!SyncCadence::shouldPollPairing(m_waited, m_lastPoll))
        co_return;
    m_lastPoll = m_waited;
    co_await checkStatus();
}

QCoro::Task<> PairingFlow::checkStatus()
{
    if (m_identity.pendingSecret().isEmpty() || m_code.isEmpty())
        co_return;
    QPointer self(this);
    const quint64 run = m_run;
    const QString code = m_code;
    const QString secret = m_identity.pendingSecret();

    // Built apart from the co_await: see the gcc 12 note in the README.
    const DeviceAPI::Credentials pending{m_identity.deviceId(), secret};
    const DeviceSession::Reply reply = co_await DeviceSession::settled(m_session.api().pairingStatus(pending, code));
    // Checks overlap: an answer about a code that was replaced meanwhile, or
    // one that comes once the pairing ended (confirmed by an earlier answer,
    // stopped or given up), is stale.
    if (!self || !reply.body || !continues(run) || m_code != code || m_identity.pendingSecret() != secret)
        co_return;

    const QString status = Json::string(*reply.body, QStringLiteral("status"));
    if (status == u"EXPIRED") {
        co_await requestCode();
        co_return;
    }
    const QString familyId = Json::string(*reply.body, QStringLiteral("familyId"));
    if (status != u"CONFIRMED" || familyId.isEmpty())
        co_return;
    if (!m_identity.accepts(familyId)) {
        co_await refuse(familyId);
        co_return;
    }

    stop();
    Confirmed confirmed{familyId, Json::string(*reply.body, QStringLiteral("childId")),
                        Json::string(*reply.body, QStringLiteral("childName")), secret};
    co_await handOver(std::move(confirmed));
}

QCoro::Task<> PairingFlow::handOver(Confirmed confirmed)
{
    QPointer self(this);
    const quint64 run = m_run;
    const bool kept = co_await m_hooks.confirmed(confirmed);
    if (!self)
        co_return;
    if (kept) {
        m_refusal.reset();
        setError(std::nullopt);
        co_return;
    }
    if (!continues(run))
        co_return;
    // The family holds this computer now: the pairing is done only once the
    // secret is kept, or the next start would ask for a new code.
    setError(MacText::t(QStringLiteral("child.pair_not_saved")));
    m_timer = m_scheduler.singleShot(handOverRetryDelay, 0, [this, confirmed] { m_tasks.launch(handOver(confirmed)); });
}

QCoro::Task<> PairingFlow::refuse(QString familyId)
{
    // Family ids come from the service: one log line each, whatever they hold.
    Diag::log(
        QStringLiteral("PAIRING_REFUSED"),
        QStringLiteral("gia đình %1 xác nhận mã ghép đôi nhưng máy thuộc gia đình %2: từ chối, giữ giới hạn đã lưu")
            .arg(familyId.simplified(), m_identity.familyId().simplified()));
    m_identity.noteRefusedPairing(familyId);
    // The code is spent: later answers about it are stale, and a parent of
    // the stored family pairs the computer with a new one.
    m_timer.reset();
    setCode(QString());
    setSecondsLeft(0);
    m_refusal = MacText::t(QStringLiteral("child.pair_refused"));
    setError(m_refusal);
    co_await requestCode();
}

void PairingFlow::stop()
{
    m_timer.reset();
    ++m_run;
}

bool PairingFlow::continues(quint64 run) const
{
    return run == m_run && showsPairing();
}

bool PairingFlow::showsPairing() const
{
    return m_hooks.pairing() || m_identity.missingSecret() == ChildIdentity::MissingSecret::keychainLacksIt;
}

void PairingFlow::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
}

void PairingFlow::setSecondsLeft(int seconds)
{
    if (seconds == m_secondsLeft)
        return;
    m_secondsLeft = seconds;
    Q_EMIT secondsLeftChanged();
}

void PairingFlow::setError(const std::optional<QString> &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

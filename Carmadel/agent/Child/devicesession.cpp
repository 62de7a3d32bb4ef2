/*
 * Turns the outcome of server calls into what is known about this device. settled() converts a
 * call's exceptions into a Reply, and accepted() sorts that into noteAccepted() or noteResponse().
 * Those two share the refusal count: an accepted reply clears it, while the identity rules update
 * it on an error and choose the action, which may run one of the owner's hooks.
 */
#include "devicesession.h"

#include "Platform/notifier.h"
#include "Platform/settings.h"
#include "base/clock.h"
#include "base/diag.h"
#include "base/settingskeys.h"
#include "rules/deviceidentitypolicy.h"
#include "texts/mactext.h"

DeviceSession::DeviceSession(const QUrl &baseURL, Platform::Settings &settings, Clock &clock,
                             Platform::Notifier &notifier, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_notifier(notifier)
    , m_client(baseURL)
    , m_hooks(std::move(hooks))
{
}

QCoro::Task<DeviceSession::Reply> DeviceSession::settled(QCoro::Task<QJsonObject> call)
{
    try {
        // Taken into a local first: gcc 12 destroys the result of a co_await
        // inside a braced initializer once too often.
        QJsonObject reply = co_await std::move(call);
        co_return Reply{std::move(reply), std::nullopt};
    } catch (const APIError &error) {
        co_return Reply{std::nullopt, error};
    } catch (const std::exception &) {
        // With both parts empty, accepted() returns false without consulting the identity rules,
        // so such a failure never counts against the device.
        co_return Reply{};
    }
}

bool DeviceSession::accepted(const Reply &reply)
{
    if (reply.body) {
        noteAccepted();
        return true;
    }
    if (reply.error)
        noteResponse(*reply.error);
    return false;
}

void DeviceSession::noteAccepted()
{
    m_authFailures = 0;
    setServerRejected(false);
    setLastSyncAt(m_clock.now());
}

void DeviceSession::noteResponse(const APIError &error)
{
    const DeviceIdentityPolicy::Reaction reaction
        = DeviceIdentityPolicy::onResponse(error.status, error.code, m_authFailures);
    // Stored before the action runs, so that a hook which resets the count is not overwritten
    // afterwards.
    m_authFailures = reaction.rejectCount;
    switch (reaction.action) {
    case DeviceIdentityPolicy::Action::none:
        break;
    case DeviceIdentityPolicy::Action::count:
        setServerRejected(true);
        break;
    case DeviceIdentityPolicy::Action::unpair:
        m_hooks.identityRejected();
        break;
    case DeviceIdentityPolicy::Action::stopRemoved:
        Diag::log(
            QStringLiteral("DEVICE_REMOVED"),
            QStringLiteral("máy chủ xác nhận %1 (HTTP %2)").arg(error.code.value_or(QString())).arg(error.status));
        m_hooks.deviceRemoved();
        m_notifier.post(QStringLiteral("device-removed"), QStringLiteral("Carmadel"),
                        MacText::t(QStringLiteral("child.removed")));
        break;
    }
}

void DeviceSession::loadServerOffset()
{
    m_serverOffset = m_settings.number(SettingsKeys::serverClockOffset);
}

void DeviceSession::adoptServerClock(const QJsonObject &reply)
{
    const QJsonValue serverNow = reply.value(QStringLiteral("serverNowEpoch"));
    if (!serverNow.isDouble())
        return;
    // If the server says 1005 while the local clock reads 1000, the offset is 5. Adding it to a
    // local time gives server time.
    m_serverOffset = serverNow.toDouble() - m_clock.now().epochSeconds();
    m_settings.setNumber(SettingsKeys::serverClockOffset, m_serverOffset);
}

void DeviceSession::setLastSyncAt(Date at)
{
    if (m_lastSyncAt == at)
        return;
    m_lastSyncAt = at;
    Q_EMIT lastSyncAtChanged();
}

void DeviceSession::setServerRejected(bool rejected)
{
    if (m_serverRejected == rejected)
        return;
    m_serverRejected = rejected;
    Q_EMIT serverRejectedChanged();
}

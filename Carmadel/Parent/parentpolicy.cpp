// A device's schedule policy (load, save with the version it started from,
// then tell the device) and its app lists.

#include "parentcontroller.h"

#include "base/json.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QJsonArray>
#include <QPointer>

// Reads the policy and keeps the whole object in raw, because savePolicy sends it back along with
// the new rules. An APIError from the call is not caught here and reaches the caller.
QCoro::Task<ParentController::DevicePolicy> ParentController::loadPolicy(QString deviceId)
{
    const QJsonObject reply = co_await call(ParentApi::policy(deviceId));
    DevicePolicy policy;
    policy.raw = reply.value(QStringLiteral("policy")).toObject();
    // JSON numbers arrive as doubles, so the version is converted with saturation; if it is
    // missing or not a number, the default stays.
    if (const QJsonValue version = policy.raw.value(QStringLiteral("policyVersion")); version.isDouble())
        policy.version = Json::saturatingInt64(version.toDouble());
    for (const QJsonValue &rule : policy.raw.value(QStringLiteral("scheduleRules")).toArray()) {
        // A rule that is not an object or cannot be read is left out of rules but remains in raw.
        if (std::optional<ScheduleRule> read = ScheduleRule::fromJson(rule.toObject()); rule.isObject() && read)
            policy.rules.append(*read);
    }
    co_return policy;
}

QCoro::Task<ParentController::PolicySave> ParentController::savePolicy(QString deviceId, DevicePolicy base,
                                                                       QList<ScheduleRule> rules)
{
    // The controller may be destroyed while the coroutine is suspended, so self is tested after
    // each wait before any member is used.
    const QPointer<ParentController> self(this);
    std::optional<APIError> failure;
    try {
        co_await call(ParentApi::updatePolicy(deviceId, base.version, base.raw, rules));
    } catch (const APIError &error) {
        failure = error;
    }
    if (!self)
        co_return PolicySave::failed;
    if (failure) {
        // 409 is HTTP's conflict status; it gets its own message and result so the caller can tell
        // it from other failures.
        const bool conflict = failure->status == 409;
        setBanner(conflict ? MacText::t(QStringLiteral("parent.schedule_conflict")) : failure->errorDescription());
        co_return conflict ? PolicySave::conflict : PolicySave::failed;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("reason"), QStringLiteral("Ba mẹ đổi lịch"));
    // The device is told only after the service has accepted the policy.
    co_await send(QStringLiteral("APPLY_POLICY"), deviceId, payload);
    // The policy is already stored by now, so the result is saved even if the controller is gone.
    if (!self)
        co_return PolicySave::saved;
    setBanner(MacText::t(QStringLiteral("parent.schedule_saved"), {{QStringLiteral("a"), deviceName(deviceId)}}));
    co_return PolicySave::saved;
}

// No request for this device id and a failed call both give nothing, without a banner.
QCoro::Task<std::optional<ManagedAppsInfo>> ParentController::loadApps(QString deviceId)
{
    const std::optional<ParentRequest> request = ParentApi::deviceApps(deviceId);
    if (!request)
        co_return std::nullopt;
    try {
        const QJsonObject reply = co_await call(*request);
        co_return ManagedAppsInfo::fromJson(reply);
    } catch (const APIError &) {
    }
    co_return std::nullopt;
}

// A device's schedule policy (load, save with the version it started from,
// then tell the device) and its app lists.

#include "parentcontroller.h"

#include "base/json.h"
#include "server/parentapi.h"
#include "texts/mactext.h"

#include <QJsonArray>

// Reads a device's policy, saves an edited one and lists the device's apps. loadPolicy keeps the
// whole policy object beside the parsed version and rules, because savePolicy hands that object
// and version back with the new rules. Entries that are not objects or cannot be read are left out
// of the rules. A load error reaches the caller, while savePolicy and loadApps turn request errors
// into a result.
QCoro::Task<ParentController::DevicePolicy> ParentController::loadPolicy(QString deviceId)
{
    const QJsonObject reply = co_await call(ParentApi::policy(deviceId));
    DevicePolicy policy;
    policy.raw = reply.value(QStringLiteral("policy")).toObject();
    if (const QJsonValue version = policy.raw.value(QStringLiteral("policyVersion")); version.isDouble())
        policy.version = Json::saturatingInt64(version.toDouble());
    const QJsonArray rules = policy.raw.value(QStringLiteral("scheduleRules")).toArray();
    for (const QJsonValue &rule : rules) {
        if (std::optional<ScheduleRule> read = ScheduleRule::fromJson(rule.toObject()); rule.isObject() && read)
            policy.rules.append(*read);
    }
    co_return policy;
}

QCoro::Task<ParentController::PolicySave> ParentController::savePolicy(QString deviceId, DevicePolicy base,
                                                                       QList<ScheduleRule> rules)
{
    const SameSession current(this);
    // Kept past the catch so that the outcome and the session check below serve both success and
    // failure.
    std::optional<APIError> failure;
    try {
        co_await call(ParentApi::updatePolicy(deviceId, base.version, base.raw, rules));
    } catch (const APIError &error) {
        failure = error;
    }
    // A 409 becomes conflict and any other error, such as 500, becomes failed.
    const PolicySave outcome = !failure ? PolicySave::saved
        : failure->status == 409        ? PolicySave::conflict
                                        : PolicySave::failed;
    // The outcome is still returned after a change of session, but no banner is set and no command
    // sent.
    if (!current)
        co_return outcome;
    if (failure) {
        setBanner(outcome == PolicySave::conflict ? MacText::t(QStringLiteral("parent.schedule_conflict"))
                                                  : failure->errorDescription());
        co_return outcome;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("reason"), QStringLiteral("Ba mẹ đổi lịch"));
    co_await send(QStringLiteral("APPLY_POLICY"), deviceId, payload);
    // The service has already accepted the policy here, so the result stays saved whatever became
    // of the session.
    if (!current)
        co_return PolicySave::saved;
    setBanner(MacText::t(QStringLiteral("parent.schedule_saved"), {{QStringLiteral("a"), deviceName(deviceId)}}));
    co_return PolicySave::saved;
}

QCoro::Task<std::optional<ManagedAppsInfo>> ParentController::loadApps(QString deviceId)
{
    // No request and a failed request both give an empty result, so the caller cannot tell them
    // apart.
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

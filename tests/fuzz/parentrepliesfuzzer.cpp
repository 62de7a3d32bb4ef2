// The parent console's account and policy replies from the family service:
// the tokens of a sign-in, a registration or a refresh, and a device's policy
// as the schedule editor loads it and sends it back.
#include "fuzzsupport.h"

#include "base/json.h"
#include "rules/schedulerule.h"
#include "server/parentapi.h"

#include <QJsonArray>

namespace {

std::optional<QString> textAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// A session needs both tokens; a refresh only the access token. Whatever
// a sign-in accepts, a refresh accepts with the same tokens.
void readTokens(const QJsonObject &reply)
{
    const QJsonObject tokens = reply.value(QStringLiteral("tokens")).toObject();
    const auto access = textAt(tokens, QStringLiteral("accessToken"));
    const auto refresh = textAt(tokens, QStringLiteral("refreshToken"));

    const auto session = SessionReply::fromJson(reply);
    FUZZ_CHECK(session.has_value() == (access && refresh));
    const auto refreshed = RefreshReply::fromJson(reply);
    FUZZ_CHECK(refreshed.has_value() == access.has_value());
    if (refreshed)
        FUZZ_CHECK(refreshed->accessToken == *access && refreshed->refreshToken == refresh);
    if (!session)
        return;
    FUZZ_CHECK(session->accessToken == *access && session->refreshToken == *refresh);
    const QJsonValue user = reply.value(QStringLiteral("user"));
    FUZZ_CHECK(session->user.has_value() == user.isObject());
    if (session->user)
        FUZZ_CHECK(session->user->familyId == textAt(user.toObject(), QStringLiteral("familyId")).value_or(QString()));
}

// The editor's rules are the readable ones of the reply; saving them sends
// back the same rules, and every setting the editor does not touch exactly as
// it came.
void readPolicy(const QJsonObject &reply)
{
    const QJsonObject raw = reply.value(QStringLiteral("policy")).toObject();
    QList<ScheduleRule> rules;
    const QJsonArray readRules = raw.value(QStringLiteral("scheduleRules")).toArray();
    for (const QJsonValue &rule : readRules) {
        if (const auto read = ScheduleRule::fromJson(rule.toObject()); rule.isObject() && read)
            rules.append(*read);
    }
    const QJsonValue versionValue = raw.value(QStringLiteral("policyVersion"));
    const qint64 version = versionValue.isDouble() ? Json::saturatingInt64(versionValue.toDouble()) : 0;

    const ParentRequest request = ParentApi::updatePolicy(QStringLiteral("dev_mac_fuzz"), version, raw, rules);
    FUZZ_CHECK(request.body);
    const QJsonObject &body = *request.body;
    FUZZ_CHECK(body.value(QStringLiteral("baseVersion")).toInteger() == version);
    QList<ScheduleRule> sent;
    const QJsonArray sentRules = body.value(QStringLiteral("scheduleRules")).toArray();
    for (const QJsonValue &rule : sentRules) {
        const auto read = ScheduleRule::fromStored(rule.toObject());
        FUZZ_CHECK(read);
        sent.append(*read);
    }
    FUZZ_CHECK(sent == rules);
    for (const QString &carried : {QStringLiteral("reminderSettings"), QStringLiteral("requestedRestrictions")}) {
        if (raw.contains(carried))
            FUZZ_CHECK(body.value(carried) == raw.value(carried));
    }
    const QJsonValue mode = raw.value(QStringLiteral("restrictionMode"));
    if (mode.isString())
        FUZZ_CHECK(body.value(QStringLiteral("restrictionMode")) == mode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto reply = Fuzz::object(Fuzz::bytes(data, size));
    if (!reply)
        return 0;
    readTokens(*reply);
    readPolicy(*reply);
    return 0;
}

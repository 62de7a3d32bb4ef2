#include "extratimerequest.h"

#include "familyjson.h"
#include "texts/mactext.h"

namespace {
// Reads the camelCase key first, then the snake_case one; a value of another
// kind under the first key does not hide the second.
template <typename Read>
auto either(Read read, const QJsonObject &json, const QString &camel, const QString &snake)
{
    if (auto value = read(json, camel))
        return value;
    return read(json, snake);
}
}

std::optional<ExtraTimeRequest> ExtraTimeRequest::fromJson(const QJsonObject &json)
{
    using FamilyJson::text;
    const auto id = either(text, json, QStringLiteral("requestId"), QStringLiteral("request_id"));
    if (!id)
        return std::nullopt;
    ExtraTimeRequest request;
    request.id = *id;
    request.deviceId = either(text, json, QStringLiteral("deviceId"), QStringLiteral("device_id")).value_or(QString());
    const auto deviceName = either(text, json, QStringLiteral("deviceName"), QStringLiteral("device_name"));
    request.deviceName = deviceName ? *deviceName : MacText::t(QStringLiteral("common.child_device"));
    request.minutes
        = either(FamilyJson::wholeNumber, json, QStringLiteral("requestedMinutes"), QStringLiteral("requested_minutes"))
              .value_or(request.minutes);
    return request;
}

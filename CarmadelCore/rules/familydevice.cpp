/*
 * Builds a device record from the service's JSON and works out from it whether limits are on and
 * how long the lock state still lasts. The countdown needs serverNowEpoch and receivedAt to
 * describe the same moment, which is why fromJson fills both.
 */
#include "familydevice.h"

#include "base/json.h"
#include "familyjson.h"
#include "texts/mactext.h"

#include <limits>

using FamilyJson::flag;
using FamilyJson::text;
using FamilyJson::wholeNumber;

std::optional<FamilyDevice> FamilyDevice::fromJson(const QJsonObject &json, Date receivedAt)
{
    const auto id = text(json, QStringLiteral("device_id"));
    if (!id)
        return std::nullopt;

    FamilyDevice device;
    device.id = *id;
    device.name = text(json, QStringLiteral("device_name")).value_or(QString());
    if (device.name.isEmpty())
        device.name = MacText::t(QStringLiteral("common.device"));
    device.platform = text(json, QStringLiteral("platform")).value_or(QString());
    device.childId = text(json, QStringLiteral("child_id"));
    device.liveOnline = flag(json, QStringLiteral("liveOnline")).value_or(false);
    device.lastSeenSecondsAgo = wholeNumber(json, QStringLiteral("lastSeenSecondsAgo"));
    device.lockState = text(json, QStringLiteral("lockState"));
    device.lockUntilEpoch = wholeNumber(json, QStringLiteral("lockUntilEpoch")).value_or(0);
    // Without a service time, the local time of receipt takes its place, so the countdown can
    // still run.
    device.serverNowEpoch
        = wholeNumber(json, QStringLiteral("serverNowEpoch")).value_or(receivedAt.wholeEpochSeconds());
    device.usageSecondsToday = wholeNumber(json, QStringLiteral("usageSecondsToday")).value_or(0);
    device.usageReported = flag(json, QStringLiteral("usageReported")).value_or(false);
    device.usageDate = text(json, QStringLiteral("usageDate"));
    device.scheduleCount = wholeNumber(json, QStringLiteral("scheduleCount")).value_or(0);
    device.managedAppCount = wholeNumber(json, QStringLiteral("managedAppCount")).value_or(0);
    device.limitEnabled = flag(json, QStringLiteral("limitEnabled"));
    device.protectionState = text(json, QStringLiteral("protectionState")).value_or(QString());
    device.receivedAt = receivedAt;
    return device;
}

bool FamilyDevice::limitOn() const
{
    if (limitEnabled)
        return *limitEnabled;
    // An absent lock state differs from both texts, so a device that reported neither field counts
    // as limited.
    return lockState != QLatin1StringView("PAUSED") && lockState != QLatin1StringView("UNLOCKED");
}

std::optional<qint64> FamilyDevice::secondsLeft(Date now) const
{
    if (lockUntilEpoch < 1)
        return std::nullopt;
    // The local clock supplies only the time elapsed since receipt, so a constant offset from the
    // service's clock cancels out. With 1000 at receipt and an end of 1300, 200 seconds are left
    // after 100.
    const qint64 serverNow = Json::saturatingAdd(serverNowEpoch, Json::saturatingInt64(now - receivedAt));
    if (serverNow >= lockUntilEpoch)
        return 0;
    qint64 left = 0;
    // Overflow is possible only with a far negative service time; the wait then becomes the
    // largest value.
    if (__builtin_sub_overflow(lockUntilEpoch, serverNow, &left))
        return std::numeric_limits<qint64>::max();
    return left;
}

#pragma once

#include "base/date.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <optional>

// One device of the family as the parent console lists it.
struct FamilyDevice
{
    QString id;
    QString name;
    // The platform the device registered with ("macOS", "Windows", …).
    QString platform;
    std::optional<QString> childId;
    // Connected to the service right now.
    bool liveOnline = false;
    std::optional<qint64> lastSeenSecondsAgo;
    // The lock state the device last reported ("LOCKED", "UNLOCKED", …).
    std::optional<QString> lockState;
    // When the current lock state ends, in epoch seconds; below 1: no end.
    qint64 lockUntilEpoch = 0;
    // The service's clock when the list was sent, in epoch seconds.
    qint64 serverNowEpoch = 0;
    qint64 usageSecondsToday = 0;
    bool usageReported = false;
    std::optional<QString> usageDate;
    qint64 scheduleCount = 0;
    qint64 managedAppCount = 0;
    std::optional<bool> limitEnabled;
    QString protectionState;
    // When the list was received on this computer.
    Date receivedAt;

    // Reads one object of the devices list; nothing without a "device_id" text.
    static std::optional<FamilyDevice> fromJson(const QJsonObject &json, Date receivedAt);

    // Whether the device's limits are on.
    bool limitOn() const;
    // Seconds until the device's lock state changes, counted on the service's
    // clock from the moment the list arrived; nothing when no end is known.
    std::optional<qint64> secondsLeft(Date now) const;

    bool operator==(const FamilyDevice &) const = default;
};

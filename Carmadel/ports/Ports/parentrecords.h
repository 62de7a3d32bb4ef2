#pragma once

#include "rules/schedulerule.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the parent's account answers to a registration and a device's policy,
// as the parent console hands them to its screens.
namespace ParentRecords {

struct Registration
{
    bool signedIn = false;
    bool requiresVerification = false;
    std::optional<QString> error;
    bool operator==(const Registration &) const = default;
};

// One device's policy as loaded: the base of the next save.
struct DevicePolicy
{
    qint64 version = 0;
    QList<ScheduleRule> rules;
    QJsonObject raw;
    bool operator==(const DevicePolicy &) const = default;
};

// How a policy save ended; a conflict means the policy changed elsewhere.
enum class PolicySave { saved, conflict, failed };

} // namespace ParentRecords

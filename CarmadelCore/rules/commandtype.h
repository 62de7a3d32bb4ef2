#pragma once

#include <QLatin1StringView>
#include <QStringView>

// The parent command types, upper-case words compared exactly.
namespace CommandType {

inline constexpr QLatin1StringView lockApp{"LOCK_APP"};
inline constexpr QLatin1StringView deviceLock{"DEVICE_LOCK"};
inline constexpr QLatin1StringView requestImmediateRestriction{"REQUEST_IMMEDIATE_RESTRICTION"};
inline constexpr QLatin1StringView restoreRestrictions{"RESTORE_RESTRICTIONS"};
inline constexpr QLatin1StringView unlockApp{"UNLOCK_APP"};
inline constexpr QLatin1StringView releaseRestriction{"RELEASE_RESTRICTION"};
inline constexpr QLatin1StringView grantExtraTime{"GRANT_EXTRA_TIME"};
inline constexpr QLatin1StringView reduceExtraTime{"REDUCE_EXTRA_TIME"};
inline constexpr QLatin1StringView unlockAll{"UNLOCK_ALL"};
inline constexpr QLatin1StringView applyPolicy{"APPLY_POLICY"};
inline constexpr QLatin1StringView updateAppPolicy{"UPDATE_APP_POLICY"};
inline constexpr QLatin1StringView requestAppInventory{"REQUEST_APP_INVENTORY"};
inline constexpr QLatin1StringView queryStatus{"QUERY_STATUS"};

// The three types that turn the limits on.
inline bool isLock(QStringView type)
{
    return type == lockApp || type == deviceLock || type == requestImmediateRestriction;
}

// The two types that lift the limits, or grant time with "mode" "TEMP".
inline bool isUnlock(QStringView type)
{
    return type == unlockApp || type == releaseRestriction;
}

} // namespace CommandType

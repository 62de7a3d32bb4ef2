#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

// The limit buttons of a device's detail screen: which primary button shows
// for the lock state the device reported, whether lock-now is offered, and
// the command each one sends.
namespace LimitButtons {

enum class Primary { enable, disable };

inline constexpr QLatin1StringView enableCommand{"RESTORE_RESTRICTIONS"};
inline constexpr QLatin1StringView disableCommand{"UNLOCK_ALL"};
inline constexpr QLatin1StringView lockNowCommand{"LOCK_APP"};

struct Decision
{
    Primary primary = Primary::enable;
    bool showLockNow = true;

    bool operator==(const Decision &) const = default;
};

// Lock states are compared exactly, case included.
bool isLimited(const std::optional<QString> &lockState);
Decision decide(const std::optional<QString> &lockState);

// The command type the primary button sends.
QLatin1StringView command(Primary primary);

} // namespace LimitButtons

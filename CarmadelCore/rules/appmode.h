#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// What this computer is: a parent console, a child computer paired with a
// family, or a child computer whose limits live on the computer alone. The
// app shell stores it under "Carmadel_AppMode" and routes by it.
enum class AppMode { parent, child, solo };

namespace AppModes {

// The stored text of a mode: "parent", "child" or "solo".
QString rawValue(AppMode mode);
// The mode whose stored text is exactly `raw` (letter case counts); nothing
// for any other text.
std::optional<AppMode> fromRawValue(const QString &raw);

} // namespace AppModes

// A mode hashes as its stored text.
inline size_t qHash(AppMode mode, size_t seed = 0) noexcept
{
    return qHash(AppModes::rawValue(mode), seed);
}

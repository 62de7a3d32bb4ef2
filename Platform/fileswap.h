#pragma once

#include <QString>

#include <optional>

namespace Platform {

// Puts `replacement` at `target` in one step where the file system can swap
// two entries atomically (the old entry then sits at `replacement`), else by
// two renames through a name beside `target`. `target` must exist. On
// success the old entry is at the returned path; on failure nothing moved and
// the text says why.
struct SwapResult
{
    bool ok = false;
    QString oldEntry;
    QString errorText;
};
SwapResult swapInPlace(const QString &target, const QString &replacement);

// Renames `from` to `to`, which must not exist; the system's text on failure.
std::optional<QString> moveEntry(const QString &from, const QString &to);

} // namespace Platform

#pragma once

#include <QString>

#include <optional>

namespace Platform {

// Where an installed copy of the application lies: an install tree (as
// `cmake --install` makes it) holding bin/carmadel and the marker
// share/carmadel/bundle.json.
namespace InstallTree {

// The tree the executable lies in; nothing for a build-tree binary.
std::optional<QString> prefixOf(const QString &executablePath);
// Whether a tree, by its path with symbolic links resolved, may register
// itself to start at login: not on removable media (/media/, /run/media/,
// /mnt/), not in a mounted AppImage and not in the updater's slot for the
// previous version.
bool isSettled(const QString &resolvedPrefix);

} // namespace InstallTree

} // namespace Platform

#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// Where an update is installed: the running copy's folder, unless that copy
// runs from somewhere it must not be replaced in place (the previous-version
// slot, an AppImage mount, removable media); then the first registered copy
// that is not such a place, else the default location.
namespace UpdateInstallTarget {

// Part of every path in the previous-version slot
// ($XDG_DATA_HOME/Carmadel/previous/Carmadel).
inline constexpr QLatin1StringView slotFragment{"/Carmadel/previous/"};
// Part of every path inside a mounted AppImage.
inline constexpr QLatin1StringView appImageFragment{"/.mount_"};
// Where removable media are mounted.
inline constexpr QLatin1StringView removableMediaPrefixes[]
    = {QLatin1StringView("/media/"), QLatin1StringView("/run/media/"), QLatin1StringView("/mnt/")};
inline constexpr QLatin1StringView defaultPath{"/opt/Carmadel"};
// The application folder at the root of a release archive, and the name of the
// previous copy inside the slot folder.
inline constexpr QLatin1StringView appFolder{"Carmadel"};
// The staging copy's name beside the install target.
inline constexpr QLatin1StringView stagingName{".Carmadel-update"};
// The file that marks an install folder and holds its version:
// {"identifier": "...", "version": "1.2.3"}.
inline constexpr QLatin1StringView infoFile{"share/carmadel/bundle.json"};

// `current` and `candidates` are canonical paths of install folders.
QString resolve(const QString &current, const QStringList &candidates);

bool isInPreviousSlot(const QString &path);
// In the slot, in an AppImage mount or on removable media.
bool isTransient(const QString &path);

} // namespace UpdateInstallTarget

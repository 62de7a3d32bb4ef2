#pragma once

#include <QString>

#include <optional>

namespace Platform {

// What this system knows of programs by their names, whatever desktop
// entries say.
namespace KnownPrograms {

// The identifier for a desktop-file or Flatpak id: well-known apps whose
// Linux id differs are given the identifier the family's lists use.
QString identifierFor(const QString &desktopId);

// The limited app a program is by its file name or by the folder its package
// installs it in ("/opt/google/chrome/chrome", "~/firefox/firefox"), if any.
std::optional<QString> limitedAppOf(const QString &path);

// Components of the desktop itself (shell, panels, display servers, portals,
// settings, screen locker, notification and polkit agents, input methods,
// accessibility, keyring and wallet): never regular apps.
bool isDesktopComponent(const QString &desktopIdOrProgram);

// Programs that run what they are told (shells, env, flatpak, gtk-launch,
// gio): they are the program of many entries and identify none.
bool isLauncher(const QString &program);

} // namespace KnownPrograms

} // namespace Platform

#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// Which processes are connected to an X or Wayland display: a socket whose
// other end the display server accepted on one of its endpoints, or that a
// relay connected to the display accepted.
namespace DisplayClients {

// The socket inodes of the client ends of every connection to a display
// server listening in one of `folders` (as "X<n>" or "wayland-<n>", also in
// the abstract namespace), or over TCP on the port of such an X display
// (6000 + n), and to any endpoint (a listening Unix or TCP socket) among
// `relaySockets`, the sockets of processes found connected to the display.
// Empty when the kernel does not tell.
QSet<quint64> clientSockets(const QStringList &folders, const QSet<quint64> &relaySockets = {});
// The X socket folder and the user's runtime folder.
QStringList standardFolders();

// The socket inodes a process holds open, from the fd folder below its
// /proc folder; nothing when they cannot be read.
std::optional<QSet<quint64>> socketsOf(const QString &processFolder);

} // namespace DisplayClients

} // namespace Platform

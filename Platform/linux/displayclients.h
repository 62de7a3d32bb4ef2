#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace Platform {

// Which processes are connected to an X or Wayland display: a socket whose
// other end the display server accepted on its listening socket.
namespace DisplayClients {

// The socket inodes of the client ends of every connection to a display
// server listening in one of `folders` (as "X<n>" or "wayland-<n>", also in
// the abstract namespace). Empty when the kernel does not tell.
QSet<quint64> clientSockets(const QStringList &folders);
// The X socket folder and the user's runtime folder.
QStringList standardFolders();

// The socket inodes a process holds open, from <procRoot>/<pid>/fd.
QSet<quint64> socketsOf(const QString &procRoot, qint64 pid);

} // namespace DisplayClients

} // namespace Platform

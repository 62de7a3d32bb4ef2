#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace Platform {

// Which processes are connected to an X or Wayland display: a socket whose
// other end the display server accepted on one of its endpoints, or that a
// relay connected to the display accepted.
namespace DisplayClients {

class SockDiag;

// The X socket folder, the user's runtime folder, and the Wayland socket
// this process's WAYLAND_DISPLAY names (a display's socket by its path).
QStringList standardFolders();

// Where the looks' dump requests go and their replies come from: the
// kernel's sock_diag netlink socket (replies recorded from it in tests).
class DiagChannel
{
public:
    virtual ~DiagChannel() = default;
    // False when the request could not be sent.
    virtual bool send(const void *request, size_t size) = 0;
    // Receives the next reply into the buffer: its size, or 0 or less when
    // none comes.
    virtual ssize_t receive(char *buffer, size_t size) = 0;
};

// The kernel's channel, opened with the first request.
std::unique_ptr<DiagChannel> kernelChannel();

// Looks at the display's clients again and again, asking the kernel over
// one socket.
class Watcher
{
public:
    explicit Watcher(QStringList folders = standardFolders(), std::unique_ptr<DiagChannel> channel = kernelChannel());
    ~Watcher();
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;

    // The socket inodes of the client ends of every connection to a display
    // server listening in one of the folders (as "X<n>" or "wayland-<n>",
    // also in the abstract namespace) or on a socket the folders name
    // whole, or over TCP on the port of such an X
    // display (6000 + n), and to any endpoint (a listening Unix or TCP
    // socket) among `relaySockets`, the sockets of processes found connected
    // to the display. Empty when the kernel does not tell.
    QSet<quint64> clientSockets(const QSet<quint64> &relaySockets = {});

private:
    // The display a socket name is the endpoint of (see displayOf), kept
    // for the names seen lately: a look meets the same names again.
    std::optional<int> displayOfName(const QByteArray &name);
    // The TCP ports among the X displays' ports and the relays' sockets that
    // something listens on.
    QSet<quint16> servedOnTcp(const QSet<quint16> &displayPorts, const QSet<quint64> &relaySockets);

    // The ports found served, for the displays and relays they were matched
    // with, and the looks that used them since.
    struct Served
    {
        QSet<quint16> displayPorts;
        QSet<quint64> relaySockets;
        QSet<quint16> ports;
        int looks = 0;
    };
    QStringList m_folders;
    QHash<QByteArray, std::optional<int>> m_displayNames;
    std::unique_ptr<SockDiag> m_diag;
    std::optional<Served> m_served;
};

// The socket inodes a process holds open, from the fd folder below its
// /proc folder; nothing when they cannot be read.
std::optional<QSet<quint64>> socketsOf(const QString &processFolder);

} // namespace DisplayClients

} // namespace Platform

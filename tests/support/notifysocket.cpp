/*
 * Binds a Unix datagram socket on construction and reads it empty without waiting; when creating
 * or binding it fails, the constructor just returns and isBound() stays false.
 */
#include "notifysocket.h"

#include <QCoreApplication>

#include <cstring>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NotifySocket::NotifySocket(Kind kind)
    : m_name(kind == Kind::path ? QFile::encodeName(m_dir.filePath(QStringLiteral("notify")))
                                : "@carmadel-notify-test-" + QByteArray::number(QCoreApplication::applicationPid()))
    , m_socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (m_socket < 0 || size_t(m_name.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, m_name.constData(), size_t(m_name.size()));
    const bool abstract = kind == Kind::abstract;
    if (abstract)
        address.sun_path[0] = '\0';
    // A path is counted with its closing zero, an abstract name without, since there every counted
    // byte belongs to the name: 4 bytes give offset + 5 or offset + 4.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_name.size()) + (abstract ? 0 : 1));
    m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), length) == 0;
}

NotifySocket::~NotifySocket()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

QList<QByteArray> NotifySocket::take()
{
    QList<QByteArray> datagrams;
    char buffer[4096];
    ssize_t size = 0;
    // The socket is non-blocking, so an empty queue makes recv() fail and ends the loop; size 0 is
    // an empty datagram and is kept.
    while (m_socket >= 0 && (size = ::recv(m_socket, buffer, sizeof buffer, 0)) >= 0)
        datagrams.append(QByteArray(buffer, size));
    return datagrams;
}

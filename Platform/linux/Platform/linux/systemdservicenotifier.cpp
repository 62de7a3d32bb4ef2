/*
 * Sends state messages to the service manager over the Unix datagram socket named in the
 * environment. The constructor takes the socket name and watchdog settings and opens the socket;
 * both notify methods then share one send routine, which does nothing without a name and logs only
 * the first failure.
 */
#include "systemdservicenotifier.h"

#include "base/diag.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

// The variable's value, removed from the environment.
QByteArray takeVariable(const char *name)
{
    QByteArray value = qgetenv(name);
    // Processes started later do not inherit the variable, and a second read in this process finds
    // nothing.
    qunsetenv(name);
    return value;
}

} // namespace

SystemdServiceNotifier::SystemdServiceNotifier()
    : m_socketName(takeVariable("NOTIFY_SOCKET"))
{
    const QByteArray period = takeVariable("WATCHDOG_USEC");
    const QByteArray watchedPid = takeVariable("WATCHDOG_PID");
    bool valid = false;
    const qulonglong microseconds = period.toULongLong(&valid);
    // A period meant for another pid is ignored. With WATCHDOG_USEC=10000000 and no WATCHDOG_PID
    // the timeout is ten seconds.
    const bool forThisProcess = watchedPid.isEmpty() || watchedPid.toLongLong() == QCoreApplication::applicationPid();
    if (valid && microseconds > 0 && forThisProcess)
        m_watchdogTimeout = std::chrono::microseconds(microseconds);
    if (!m_socketName.isEmpty())
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

SystemdServiceNotifier::~SystemdServiceNotifier()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

std::optional<std::chrono::microseconds> SystemdServiceNotifier::watchdogTimeout() const
{
    return m_socketName.isEmpty() ? std::nullopt : m_watchdogTimeout;
}

void SystemdServiceNotifier::notifyReady()
{
    send("READY=1");
}

void SystemdServiceNotifier::notifyAlive()
{
    send("WATCHDOG=1");
}

void SystemdServiceNotifier::send(const QByteArray &message)
{
    if (m_socketName.isEmpty())
        return;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const bool abstract = m_socketName.startsWith('@');
    // Strictly smaller, so the zeroed address still ends a path with a null byte: of Linux's 108
    // bytes a name may fill 107.
    const bool fits = size_t(m_socketName.size()) < sizeof address.sun_path;
    if (fits)
        std::memcpy(address.sun_path, m_socketName.constData(), size_t(m_socketName.size()));
    if (abstract)
        address.sun_path[0] = '\0';
    // An abstract name is as long as given; a path ends with its terminator.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(m_socketName.size()) + (abstract ? 0 : 1));
    // A full receive queue makes the send fail at once instead of blocking the caller; that
    // message is dropped, not retried.
    const bool sent = fits && m_socket >= 0
        && ::sendto(m_socket, message.constData(), size_t(message.size()), MSG_NOSIGNAL | MSG_DONTWAIT,
                    reinterpret_cast<const sockaddr *>(&address), length)
            == message.size();
    if (sent || m_failureLogged)
        return;
    // errno is read only when sendto was reached, before another call can overwrite it.
    const QString reason = !fits ? QStringLiteral("tên socket quá dài")
        : m_socket < 0           ? QStringLiteral("không mở được socket")
                                 : QString::fromLocal8Bit(std::strerror(errno));
    m_failureLogged = true;
    Diag::log(QStringLiteral("SERVICE_NOTIFY_FAILED"),
              QStringLiteral("không báo được cho systemd (%1): %2").arg(QString::fromLatin1(message), reason));
}

} // namespace Platform

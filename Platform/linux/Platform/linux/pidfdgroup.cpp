/*
 * Pins processes through pidfds and ends them as a group, politely or by force. The polite request
 * goes to the pinned processes alone, while the check for termination and the kill also cover what
 * the member lookup finds at that moment. Neither signal waits for an exit, so hasTerminated has
 * to be asked afterwards.
 */
#include "pidfdgroup.h"

#include <QFile>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace Platform {

Pidfd Pidfd::open(qint64 pid)
{
    // A failed call leaves -1 here, which makes the object invalid.
    return Pidfd(int(::syscall(SYS_pidfd_open, pid_t(pid), 0)), pid);
}

Pidfd::Pidfd(Pidfd &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_pid(std::exchange(other.m_pid, 0))
{
}

Pidfd &Pidfd::operator=(Pidfd &&other) noexcept
{
    // The descriptor held so far moves to the other object, whose destructor closes it.
    std::swap(m_fd, other.m_fd);
    std::swap(m_pid, other.m_pid);
    return *this;
}

Pidfd::~Pidfd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// A pidfd reads as ready once its process has ended.
bool Pidfd::hasExited() const
{
    pollfd entry{m_fd, POLLIN, 0};
    // Without a descriptor it counts as ended; a failed poll counts as still running.
    return m_fd < 0 || ::poll(&entry, 1, 0) > 0;
}

bool Pidfd::signal(int signal) const
{
    return m_fd >= 0 && ::syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0) == 0;
}

bool Pidfd::dropsQuit() const
{
    QFile file(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (m_fd < 0 || !file.open(QIODevice::ReadOnly))
        return false;
    bool namespaceInit = false;
    bool handlesQuit = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields[0] == "NSpid:") {
            // "NSpid: 4321 1" gives three fields ending in 1, an init in a nested namespace;
            // "NSpid: 1" gives only two.
            namespaceInit = fields.size() > 2 && fields.last() == "1";
        } else if (fields[0] == "SigCgt:" && fields.size() == 2) {
            bool numeric = false;
            const quint64 caught = fields[1].toULongLong(&numeric, 16);
            // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 0x4000.
            handlesQuit = numeric && (caught & (quint64(1) << (SIGTERM - 1))) != 0;
        }
    }
    // What was read is this process's as long as it still runs: its pid
    // passes to no other before it has ended.
    return namespaceInit && !handlesQuit && !hasExited();
}

PidfdGroup::PidfdGroup(std::vector<Pidfd> pinned, Members members)
    : m_pinned(std::move(pinned))
    , m_members(std::move(members))
{
}

bool PidfdGroup::requestQuit()
{
    bool reached = false;
    // The signal stands before the ||, so an earlier success does not skip the remaining
    // processes.
    for (const Pidfd &process : m_pinned)
        reached = process.signal(process.dropsQuit() ? SIGKILL : SIGTERM) || reached;
    return reached;
}

bool PidfdGroup::hasTerminated() const
{
    for (const Pidfd &process : m_pinned) {
        if (!process.hasExited())
            return false;
    }
    if (!m_members)
        return true;
    for (const Pidfd &process : m_members()) {
        if (!process.hasExited())
            return false;
    }
    return true;
}

void PidfdGroup::forceTerminate()
{
    for (const Pidfd &process : m_pinned) {
        if (!process.hasExited())
            process.signal(SIGKILL);
    }
    if (!m_members)
        return;
    // The descriptors found here are closed once the loop ends.
    for (const Pidfd &process : m_members()) {
        if (!process.hasExited())
            process.signal(SIGKILL);
    }
}

} // namespace Platform

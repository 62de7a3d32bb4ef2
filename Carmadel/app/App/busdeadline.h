#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// No bus holds the start. Qt connects to a bus on a thread of its own that
// every later bus call of the process waits behind, and waits for the
// daemon's greeting far longer than an agent may go without enforcing: a
// socket that accepts and never answers would hold the start. So before
// anything connects, each bus the process would use is asked for its
// greeting by a probe of its own, side by side, within one deadline; a bus
// that has not answered by then is taken as refused for the rest of the
// process: its address is replaced by one that refuses at once, for Qt and
// every library that reads it. The start goes on as for a bus that is not
// there, and the next start asks again.
//
// Run first in main(), while the process has one thread: it may change the
// environment.
class BusDeadline
{
public:
    static constexpr int deadlineMs = 3000;

    // One entry of a bus address ("unix:path=/run/user/1000/bus"), as far
    // as the probe can reach it: a socket path (abstract when it begins with
    // a zero byte), or a numeric host and a port.
    struct Endpoint
    {
        QByteArray socketPath;
        QByteArray host;
        QByteArray port;
        bool operator==(const Endpoint &) const = default;
    };
    // The entries of an address, in the order the D-Bus library tries them;
    // nullopt when an entry is of a kind the probe cannot judge (a bus that
    // the library starts, a program it runs), which leaves the bus as it is.
    static std::optional<QList<Endpoint>> endpoints(const QByteArray &address);

    // Probes the session and the system bus and replaces the address of
    // those that stayed silent. Returns a line for the diagnostic log per
    // such bus.
    static QStringList refuseSilentBuses(int timeoutMs = deadlineMs);
};

/*
 * Speaks just enough of the D-Bus protocol over raw non-blocking sockets to learn whether a bus
 * daemon replies, and overwrites the address variable of a bus that does not. An address is parsed
 * into endpoints, a Probe walks them until one takes the connection, and one poll loop moves the
 * probes on through connecting, authentication and Hello. Answered and refused both end a probe
 * and leave its address alone; a probe still in any other stage when the loop ends counts as
 * silent. The sockets close with the probes, so nothing of this exchange is reused by the later
 * real connection.
 */
#include "busdeadline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Refuses every connection at once: not a socket.
constexpr char refusingAddress[] = "unix:path=/dev/null";

// The bus daemon's Hello, the first call of every connection, as the
// daemon receives it (little-endian, serial 1, no body).
QByteArray helloMessage()
{
    // The explicit length keeps the zero byte in the middle, where a plain C string would end.
    QByteArray message("l\x01\x00\x01", 4);
    // Pads from the start of the message, as D-Bus alignment demands; at a multiple already it
    // adds nothing.
    const auto pad = [&message](int alignment) {
        while (message.size() % alignment)
            message.append('\0');
    };
    const auto appendUint = [&message](quint32 value) {
        for (int i = 0; i < 4; ++i)
            message.append(char((value >> (8 * i)) & 0xff));
    };
    appendUint(0); // body length
    appendUint(1); // serial
    appendUint(0); // header fields' length, filled in below
    const struct
    {
        char code;
        char type;
        const char *value;
    } fields[] = {{1, 'o', "/org/freedesktop/DBus"},
                  {2, 's', "org.freedesktop.DBus"},
                  {3, 's', "Hello"},
                  {6, 's', "org.freedesktop.DBus"}};
    for (const auto &field : fields) {
        // Each field is a struct and starts on 8 bytes, its string length on 4. The first takes
        // bytes 16 to 45 (4 of code and signature, 4 of length, 21 characters and a zero), so the
        // second starts at 48.
        pad(8);
        message.append(field.code);
        message.append('\x01');
        message.append(field.type);
        message.append('\0');
        pad(4);
        appendUint(quint32(std::strlen(field.value)));
        message.append(field.value);
        message.append('\0');
    }
    // Counted from the end of the 16-byte fixed header and before the closing padding, which the
    // length must leave out: the last field ends at 125, so 109 is written at offset 12, and the
    // padding brings the message to 128.
    const quint32 fieldsLength = quint32(message.size() - 16);
    for (int i = 0; i < 4; ++i)
        message[12 + i] = char((fieldsLength >> (8 * i)) & 0xff);
    pad(8);
    return message;
}

// One bus and its probe: the socket tries the address's entries in turn, as
// the D-Bus library does, until one connects.
struct Probe
{
    // `stalled`: the socket's queue of connections is full; a connection of
    // the D-Bus library would wait for room with no end.
    enum class Stage { connecting, stalled, greeting, hello, answered, refused };

    // Probing starts here, so a new probe may already be stalled, greeting or refused. The body
    // runs after the default initializers below, which connectNext() relies on.
    Probe(const char *name, QByteArray busAddress, QList<BusDeadline::Endpoint> list)
        : variable(name)
        , address(std::move(busAddress))
        , endpoints(std::move(list))
    {
        connectNext();
    }
    // The probe owns its descriptor; a copy would close it a second time.
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;
    ~Probe() { close(); }

    bool waiting() const { return stage != Stage::answered && stage != Stage::refused; }
    // A pending connect reports its end, good or bad, as writable; every later stage waits for
    // bytes from the daemon.
    short events() const { return stage == Stage::connecting ? POLLOUT : POLLIN; }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Drops the current socket and resumes after the last entry tried, so a late connect failure
    // moves on instead of starting over. With no entry left the probe is refused, which also
    // covers entries it could not open.
    void connectNext()
    {
        close();
        while (next < endpoints.size()) {
            const BusDeadline::Endpoint endpoint = endpoints.at(next++);
            if (open(endpoint))
                return;
            close();
        }
        stage = Stage::refused;
    }

    // Returns true when this entry is to be waited on and false when the next should be tried; a
    // descriptor left by a failure is closed by connectNext().
    bool open(const BusDeadline::Endpoint &endpoint)
    {
        int result = -1;
        int error = 0;
        if (!endpoint.socketPath.isEmpty()) {
            sockaddr_un name = {};
            name.sun_family = AF_UNIX;
            // Equal size is refused too, because a path still needs room for its closing zero.
            if (std::size_t(endpoint.socketPath.size()) >= sizeof name.sun_path)
                return false;
            std::memcpy(name.sun_path, endpoint.socketPath.constData(), std::size_t(endpoint.socketPath.size()));
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return false;
            // An abstract name is as long as it is, a path ends at its zero.
            const bool abstract = endpoint.socketPath.startsWith('\0');
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(endpoint.socketPath.size())
                                          + (abstract ? 0 : 1));
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&name), length);
            error = errno;
        } else {
            addrinfo hints = {};
            hints.ai_socktype = SOCK_STREAM;
            // Numeric only: a name lookup could block outside the deadline. A host given by name
            // fails here and leaves the address untouched.
            hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
            addrinfo *found = nullptr;
            if (::getaddrinfo(endpoint.host.constData(), endpoint.port.constData(), &hints, &found) != 0 || !found)
                return false;
            fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd >= 0) {
                result = ::connect(fd, found->ai_addr, found->ai_addrlen);
                // Kept at once, since freeaddrinfo() may change errno before it is examined.
                error = errno;
            }
            ::freeaddrinfo(found);
            if (fd < 0)
                return false;
        }
        if (result == 0) {
            greet();
            return stage != Stage::refused;
        }
        // On a Unix socket EAGAIN means a full backlog, and no poll event would announce room, so
        // the probe stays in this stage to the end.
        if (error == EAGAIN && !endpoint.socketPath.isEmpty()) {
            stage = Stage::stalled;
            return true;
        }
        if (error != EINPROGRESS)
            return false;
        stage = Stage::connecting;
        return true;
    }

    bool send(const QByteArray &bytes)
    {
        // A short write counts as failure. MSG_NOSIGNAL turns a peer that has closed into an error
        // instead of a SIGPIPE that would end the process.
        return ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    // The credentials byte and the authentication as this user.
    void greet()
    {
        // EXTERNAL takes the user id as the hex of its decimal digits: 1000 is sent as 31303030.
        const QByteArray user = QByteArray::number(::getuid()).toHex();
        stage = send(QByteArray(1, '\0') + "AUTH EXTERNAL " + user + "\r\n") ? Stage::greeting : Stage::refused;
    }

    // Advances the probe by one step for one poll result; called only for a probe with a live
    // descriptor.
    void ready(short revents)
    {
        if (stage == Stage::connecting) {
            // Writable says only that the connect is over; SO_ERROR tells whether it succeeded.
            int failure = 0;
            socklen_t length = sizeof failure;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
                connectNext();
                return;
            }
            greet();
            return;
        }
        if (!(revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char bytes[512];
        const ssize_t count = ::read(fd, bytes, sizeof bytes);
        if (count <= 0) {
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            // End of file or a read error is a refusal, not silence: the daemon's side did not
            // leave the caller waiting.
            stage = Stage::refused;
            return;
        }
        // Any bytes after Hello prove that the daemon serves calls, so the reply is not parsed.
        if (stage == Stage::hello) {
            stage = Stage::answered;
            return;
        }
        // The reply may come in pieces; it is judged once a full line is there.
        received.append(bytes, count);
        if (!received.contains("\r\n"))
            return;
        // Another mechanism than this user's credentials is the library's
        // to agree on: the daemon answered.
        if (!received.startsWith("OK ")) {
            stage = Stage::answered;
            return;
        }
        stage = send("BEGIN\r\n" + helloMessage()) ? Stage::hello : Stage::refused;
    }

    const char *variable;
    QByteArray address;
    QList<BusDeadline::Endpoint> endpoints;
    qsizetype next = 0;
    int fd = -1;
    Stage stage = Stage::refused;
    QByteArray received;
};

} // namespace

// One entry that cannot be judged discards the whole list, because the library might still connect
// through it. For example, "unix:path=/run/user/1000/bus,guid=ab" gives one endpoint, while the
// same text followed by ";autolaunch:" gives nullopt.
std::optional<QList<BusDeadline::Endpoint>> BusDeadline::endpoints(const QByteArray &address)
{
    QList<Endpoint> found;
    for (const QByteArray &entry : address.split(';')) {
        if (entry.isEmpty())
            continue;
        const qsizetype colon = entry.indexOf(':');
        if (colon < 0)
            return std::nullopt;
        const QByteArray method = entry.left(colon);
        Endpoint endpoint;
        for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
            const qsizetype equals = pair.indexOf('=');
            const QByteArray key = pair.left(equals);
            // Decoded after the splitting, so an escaped comma or semicolon stays part of the
            // value.
            const QByteArray value = equals < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(equals + 1));
            if (method == "unix" && key == "path")
                endpoint.socketPath = value;
            else if (method == "unix" && key == "abstract")
                endpoint.socketPath = QByteArray(1, '\0') + value;
            else if (method == "tcp" && key == "host")
                endpoint.host = value;
            else if (method == "tcp" && key == "port")
                endpoint.port = value;
            else if (key != "guid" && key != "family")
                return std::nullopt;
        }
        // Catches entries whose keys all passed but that name no place to connect to, such as one
        // with a guid alone.
        const bool reachable = method == "unix"
            ? !endpoint.socketPath.isEmpty()
            : method == "tcp" && !endpoint.host.isEmpty() && !endpoint.port.isEmpty();
        if (!reachable)
            return std::nullopt;
        found.append(endpoint);
    }
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

QStringList BusDeadline::refuseSilentBuses(int timeoutMs)
{
    // The addresses as the D-Bus library finds them.
    QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Escaped because endpoints() and the library both decode it; a comma in the directory would
    // otherwise start a new pair. If no session address is found, the text stays empty and gets no
    // probe.
    if (session.isEmpty() && !runtime.isEmpty() && QFileInfo::exists(QFile::decodeName(runtime + "/bus")))
        session = "unix:path=" + runtime.toPercentEncoding("/") + "/bus";
    QByteArray system = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (system.isEmpty())
        system = "unix:path=/var/run/dbus/system_bus_socket";

    std::vector<std::unique_ptr<Probe>> probes;
    for (const auto &[variable, address] :
         {std::pair{"DBUS_SESSION_BUS_ADDRESS", session}, std::pair{"DBUS_SYSTEM_BUS_ADDRESS", system}}) {
        if (const auto list = endpoints(address))
            probes.push_back(std::make_unique<Probe>(variable, address, *list));
    }

    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // Rebuilt on every turn, since a probe that moves to its next entry has a new descriptor.
        // Stalled probes are left out; if only those remain, the loop ends early.
        std::vector<pollfd> watched;
        std::vector<Probe *> owners;
        for (const auto &probe : probes) {
            if (probe->waiting() && probe->stage != Probe::Stage::stalled) {
                watched.push_back({probe->fd, probe->events(), 0});
                owners.push_back(probe.get());
            }
        }
        // What remains of one deadline shared by both buses, recomputed so that interruptions and
        // partial replies do not extend it.
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (watched.empty() || left <= 0)
            break;
        const int ready = ::poll(watched.data(), watched.size(), int(left));
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents)
                owners[i]->ready(watched[i].revents);
        }
    }

    QStringList silent;
    for (const auto &probe : probes) {
        if (!probe->waiting())
            continue;
        ::setenv(probe->variable, refusingAddress, 1);
        silent << QStringLiteral("%1=%2 không trả lời trong %3 ms; chạy như không có bus này")
                      .arg(QLatin1String(probe->variable), QString::fromLocal8Bit(probe->address))
                      .arg(timeoutMs);
    }
    return silent;
}

#include "displayclients.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::DisplayClients {

namespace {

// The display a socket name is the endpoint of: "X<n>" (its number) or
// "wayland-<n>" (-1) in one of the folders, or a Wayland socket named whole
// among them (-1); nothing for any other name.
std::optional<int> displayOf(const QByteArray &rawName, const QStringList &folders)
{
    static const QRegularExpression serverName(QStringLiteral("^(?:X([0-9]+)|wayland-[0-9]+)$"));
    // An abstract name starts with a zero byte; a path ends with one.
    QByteArray bytes = rawName.startsWith('\0') ? rawName.mid(1) : rawName;
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0 && !rawName.startsWith('\0'))
        bytes.truncate(end);
    const QString name = QString::fromUtf8(bytes);
    if (folders.contains(name))
        return -1;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || !folders.contains(name.left(slash)))
        return std::nullopt;
    const QRegularExpressionMatch match = serverName.match(name.mid(slash + 1));
    if (!match.hasMatch())
        return std::nullopt;
    return match.capturedLength(1) > 0 ? match.captured(1).toInt() : -1;
}

// Closes the descriptor when it goes out of scope.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace {

// NLMSG_OK's checks, with the message's unsigned length compared as unsigned
// (the macro compares it with the signed count NLMSG_NEXT needs).
bool messageFits(const nlmsghdr *header, int remaining)
{
    return remaining >= int(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr)
        && header->nlmsg_len <= unsigned(remaining);
}

// The kernel's sock_diag netlink socket.
class NetlinkChannel final : public DiagChannel
{
public:
    bool send(const void *request, size_t size) override
    {
        if (m_socket.fd < 0)
            m_socket.fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
        if (m_socket.fd < 0)
            return false;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return ::sendto(m_socket.fd, request, size, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof(kernel))
            >= 0;
    }
    // The kernel queues a dump's next reply (for most dumps, its end) as the
    // one before it is read: one call takes both, and the next receive hands
    // out the second. The agent looks every few seconds, and each call into
    // the kernel is a good part of a look's cost.
    ssize_t receive(char *buffer, size_t size) override
    {
        if (m_heldSize > 0) {
            const size_t copied = std::min(size, m_heldSize);
            std::memcpy(buffer, m_held.get(), copied);
            m_heldSize = 0;
            return ssize_t(copied);
        }
        if (!m_held)
            m_held = std::make_unique_for_overwrite<char[]>(heldSize);
        std::array<iovec, 2> parts{{{buffer, size}, {m_held.get(), heldSize}}};
        std::array<mmsghdr, 2> replies{};
        for (size_t index = 0; index < replies.size(); ++index) {
            replies[index].msg_hdr.msg_iov = &parts[index];
            replies[index].msg_hdr.msg_iovlen = 1;
        }
        for (;;) {
            // The second only when it is already there.
            const int received = ::recvmmsg(m_socket.fd, replies.data(), replies.size(), MSG_WAITFORONE, nullptr);
            if (received > 0) {
                m_heldSize = received > 1 ? replies[1].msg_len : 0;
                return ssize_t(replies[0].msg_len);
            }
            if (received == 0 || errno != EINTR)
                return received;
        }
    }

private:
    static constexpr size_t heldSize = 32768;
    Descriptor m_socket{-1};
    std::unique_ptr<char[]> m_held;
    size_t m_heldSize = 0;
};

} // namespace

std::unique_ptr<DiagChannel> kernelChannel()
{
    return std::make_unique<NetlinkChannel>();
}

// Answers one dump request after another over a channel.
class SockDiag
{
public:
    explicit SockDiag(std::unique_ptr<DiagChannel> channel)
        : m_channel(std::move(channel))
    {
    }
    SockDiag(const SockDiag &) = delete;
    SockDiag &operator=(const SockDiag &) = delete;

    // Sends one dump request and hands each answer's payload to `visit`;
    // false when no whole answer comes.
    template <typename Request, typename Visit>
    bool dump(Request request, Visit visit)
    {
        struct
        {
            nlmsghdr header;
            Request request;
        } message{};
        message.header.nlmsg_len = sizeof(message);
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message.header.nlmsg_seq = ++m_sequence;
        message.request = request;
        if (!m_channel->send(&message, sizeof(message)))
            return false;
        alignas(nlmsghdr) std::array<char, 32768> buffer;
        for (;;) {
            const ssize_t size = m_channel->receive(buffer.data(), buffer.size());
            if (size <= 0)
                return false;
            int remaining = int(size);
            for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer.data()); messageFits(header, remaining);
                 header = NLMSG_NEXT(header, remaining)) {
                // What is left of an earlier request that ended in a failure.
                if (header->nlmsg_seq != m_sequence)
                    continue;
                if (header->nlmsg_type == NLMSG_DONE)
                    return true;
                if (header->nlmsg_type == NLMSG_ERROR)
                    return false;
                visit(header);
            }
        }
    }

private:
    std::unique_ptr<DiagChannel> m_channel;
    quint32 m_sequence = 0;
};

namespace {

// The message an answer holds; nothing when the answer is too short for one.
template <typename Message>
const Message *payloadOf(const nlmsghdr *header)
{
    return header->nlmsg_len >= NLMSG_LENGTH(sizeof(Message)) ? static_cast<const Message *>(NLMSG_DATA(header))
                                                              : nullptr;
}

// The Unix sockets: the server ends of connections by the endpoint they were
// accepted on, and the listening sockets by inode; only those of endpoints
// whose name `wanted` takes (a name that lasts only for the call) are kept.
struct UnixSockets
{
    // Peer inodes by endpoint name.
    QHash<QByteArray, QList<quint32>> accepted;
    QHash<quint32, QByteArray> listening;
};

template <typename Wanted>
UnixSockets unixSockets(SockDiag &diag, Wanted wanted)
{
    UnixSockets sockets;
    unix_diag_req request{};
    request.sdiag_family = AF_UNIX;
    // Endpoints and the connections they accepted.
    request.udiag_states = (1u << TCP_ESTABLISHED) | (1u << TCP_LISTEN);
    request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    diag.dump(request, [&](const nlmsghdr *header) {
        const auto *socket = payloadOf<unix_diag_msg>(header);
        if (!socket)
            return;
        int attributesSize = int(header->nlmsg_len - NLMSG_LENGTH(sizeof(*socket)));
        // The name as the answer holds it, copied only when it is kept.
        QByteArray name;
        quint32 peer = 0;
        for (auto *attribute = reinterpret_cast<const rtattr *>(socket + 1); RTA_OK(attribute, attributesSize);
             attribute = RTA_NEXT(attribute, attributesSize)) {
            const auto *data = static_cast<const char *>(RTA_DATA(attribute));
            const auto length = qsizetype(RTA_PAYLOAD(attribute));
            if (attribute->rta_type == UNIX_DIAG_NAME)
                name = QByteArray::fromRawData(data, length);
            else if (attribute->rta_type == UNIX_DIAG_PEER && length >= qsizetype(sizeof(peer)))
                std::memcpy(&peer, data, sizeof(peer));
        }
        // The server's end of a connection bears its listening name.
        const bool listening = socket->udiag_state == TCP_LISTEN;
        if (name.isEmpty() || (!listening && peer == 0) || !wanted(name))
            return;
        const QByteArray kept(name.constData(), name.size());
        if (listening)
            sockets.listening.insert(socket->udiag_ino, kept);
        else
            sockets.accepted[kept].append(peer);
    });
    return sockets;
}

// One end of a TCP connection: an address (IPv4 ones as IPv4-mapped IPv6)
// and a port.
using TcpEnd = QPair<QByteArray, quint16>;

struct TcpSocket
{
    TcpEnd local;
    TcpEnd remote;
    quint64 inode = 0;
};

TcpEnd endOf(const inet_diag_msg &socket, const __be32 *address, __be16 port)
{
    QByteArray bytes(reinterpret_cast<const char *>(address), 16);
    if (socket.idiag_family == AF_INET)
        bytes = QByteArray(10, '\0') + QByteArray(2, '\xff') + bytes.left(4);
    return {bytes, ntohs(port)};
}

// The TCP sockets of both address families in `states`, a mask of TCP
// states; `visit` gets each one's diagnostic message.
template <typename Visit>
void tcpSockets(SockDiag &diag, quint32 states, Visit visit)
{
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)}) {
        inet_diag_req_v2 request{};
        request.sdiag_family = family;
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_states = states;
        diag.dump(request, [&](const nlmsghdr *header) {
            if (const auto *socket = payloadOf<inet_diag_msg>(header))
                visit(*socket);
        });
    }
}

// The listening TCP sockets' ports by socket. The kernel walks only its
// table of listeners for these, which is small.
QHash<quint64, quint16> listeningTcpPorts(SockDiag &diag)
{
    QHash<quint64, quint16> ports;
    tcpSockets(diag, 1u << TCP_LISTEN,
               [&](const inet_diag_msg &socket) { ports.insert(socket.idiag_inode, ntohs(socket.id.idiag_sport)); });
    return ports;
}

// The established TCP connections. The kernel walks its whole table of
// connections for these, which is sized by the computer's memory (a few
// milliseconds on a desktop): asked only while a display or a relay listens
// on TCP.
QList<TcpSocket> establishedTcpSockets(SockDiag &diag)
{
    QList<TcpSocket> sockets;
    tcpSockets(diag, 1u << TCP_ESTABLISHED, [&](const inet_diag_msg &socket) {
        sockets.append({endOf(socket, socket.id.idiag_src, socket.id.idiag_sport),
                        endOf(socket, socket.id.idiag_dst, socket.id.idiag_dport), socket.idiag_inode});
    });
    return sockets;
}

// The client ends of TCP connections to `ports` on this computer: sockets
// whose other end is a socket here on one of the ports.
void addTcpClients(const QSet<quint16> &ports, const QList<TcpSocket> &sockets, QSet<quint64> &clients)
{
    QSet<TcpEnd> servedPeers;
    for (const TcpSocket &socket : sockets) {
        if (ports.contains(socket.local.second))
            servedPeers.insert(socket.remote);
    }
    for (const TcpSocket &socket : sockets) {
        if (ports.contains(socket.remote.second) && servedPeers.contains(socket.local) && socket.inode != 0)
            clients.insert(socket.inode);
    }
}

} // namespace

QStringList standardFolders()
{
    QStringList places{QStringLiteral("/tmp/.X11-unix"), QStringLiteral("/run/user/%1").arg(::getuid())};
    // The desktop's Wayland socket may have any name: the one the session
    // gave this process, in its runtime folder or as a whole path.
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", places.last());
        places.append(QDir::cleanPath(QDir::isAbsolutePath(wayland) ? wayland : runtime + QLatin1Char('/') + wayland));
    }
    return places;
}

Watcher::Watcher(QStringList folders, std::unique_ptr<DiagChannel> channel)
    : m_folders(std::move(folders))
    , m_diag(std::make_unique<SockDiag>(std::move(channel)))
{
}

Watcher::~Watcher() = default;

QSet<quint64> Watcher::clientSockets(const QSet<quint64> &relaySockets)
{
    constexpr int xTcpPortBase = 6000;
    QSet<quint64> clients;
    // The connections accepted on a relay bear its name, which the relay's
    // own listening socket may come after: all are kept while relays are
    // looked for.
    const UnixSockets unix
        = unixSockets(*m_diag, [&](const QByteArray &name) { return !relaySockets.isEmpty() || displayOfName(name); });
    QSet<QByteArray> endpoints;
    QSet<quint16> ports;
    for (auto listening = unix.listening.cbegin(); listening != unix.listening.cend(); ++listening) {
        const std::optional<int> display = displayOfName(*listening);
        if (display || relaySockets.contains(listening.key()))
            endpoints.insert(*listening);
        if (display && *display >= 0)
            ports.insert(quint16(xTcpPortBase + *display));
    }
    // A server may have been accepting on its endpoint before this look
    // could see it listen (or stopped listening since).
    for (auto accepted = unix.accepted.cbegin(); accepted != unix.accepted.cend(); ++accepted) {
        if (endpoints.contains(accepted.key()) || displayOfName(accepted.key())) {
            for (const quint32 peer : *accepted)
                clients.insert(peer);
        }
    }
    const QSet<quint16> served = servedOnTcp(ports, relaySockets);
    if (!served.isEmpty())
        addTcpClients(served, establishedTcpSockets(*m_diag), clients);
    return clients;
}

std::optional<int> Watcher::displayOfName(const QByteArray &name)
{
    // The endpoints of processes that came and went are forgotten now and
    // then.
    constexpr qsizetype namesRemembered = 256;
    if (const auto known = m_displayNames.constFind(name); known != m_displayNames.cend())
        return *known;
    if (m_displayNames.size() >= namesRemembered)
        m_displayNames.clear();
    const std::optional<int> display = displayOf(name, m_folders);
    m_displayNames.insert(QByteArray(name.constData(), name.size()), display);
    return display;
}

QSet<quint16> Watcher::servedOnTcp(const QSet<quint16> &displayPorts, const QSet<quint64> &relaySockets)
{
    // Without an X display nor a relay, nothing serves a display over TCP.
    if (displayPorts.isEmpty() && relaySockets.isEmpty())
        return {};
    // The kernel finds the listening TCP sockets by walking its whole table
    // of listening ports, which is sized by the computer's memory: they are
    // asked again when what they are matched with changed, and every 16th
    // look for a display or a relay that started listening on TCP later.
    constexpr int looksPerAsking = 16;
    if (m_served && m_served->displayPorts == displayPorts && m_served->relaySockets == relaySockets
        && ++m_served->looks < looksPerAsking)
        return m_served->ports;
    Served served{displayPorts, relaySockets, {}, 0};
    const QHash<quint64, quint16> listeningPorts = listeningTcpPorts(*m_diag);
    for (auto listening = listeningPorts.cbegin(); listening != listeningPorts.cend(); ++listening) {
        if (displayPorts.contains(*listening) || relaySockets.contains(listening.key()))
            served.ports.insert(*listening);
    }
    m_served = std::move(served);
    return m_served->ports;
}

std::optional<QSet<quint64>> socketsOf(const QString &processFolder)
{
    QSet<quint64> sockets;
    const QByteArray folder = QFile::encodeName(processFolder) + "/fd";
    const Descriptor fds{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fds.fd < 0)
        return std::nullopt;
    std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t size = ::getdents64(fds.fd, buffer.data(), buffer.size());
        if (size < 0)
            return std::nullopt;
        if (size == 0)
            return sockets;
        for (ssize_t offset = 0; offset < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer.data() + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            std::array<char, 64> target{};
            const ssize_t length = ::readlinkat(fds.fd, entry->d_name, target.data(), target.size() - 1);
            constexpr std::string_view prefix = "socket:[";
            const std::string_view text(target.data(), length > 0 ? size_t(length) : 0);
            if (!text.starts_with(prefix) || !text.ends_with(']'))
                continue;
            quint64 inode = 0;
            const char *begin = text.data() + prefix.size();
            const char *end = text.data() + text.size() - 1;
            if (std::from_chars(begin, end, inode).ptr == end)
                sockets.insert(inode);
        }
    }
}

} // namespace Platform::DisplayClients

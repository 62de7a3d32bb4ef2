/*
 * Finds the sockets that link processes to an X or Wayland server. clientSockets asks the kernel
 * over netlink for the Unix sockets and gathers the peers of those that bear a display server's
 * name, while socketsOf gathers the socket inodes one process holds open. Both give inode numbers
 * of the same width, so a process whose set shares a number with the first set is a display
 * client. Nothing is kept between calls, and a read that fails part way returns what was gathered
 * so far.
 */
#include "displayclients.h"

#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::DisplayClients {

namespace {

// The folder must equal a listed one exactly: "/tmp/.X11-unix/X0" splits into "/tmp/.X11-unix" and
// "X0" and matches, while "wayland-0.lock" fails the anchored pattern.
bool isDisplaySocket(const QByteArray &rawName, const QStringList &folders)
{
    static const QRegularExpression serverName(QStringLiteral("^(X[0-9]+|wayland-[0-9]+)$"));
    // An abstract name starts with a zero byte; a path ends with one.
    QByteArray bytes = rawName.startsWith('\0') ? rawName.mid(1) : rawName;
    // Only a path is cut at its first zero byte; in an abstract name later zeros belong to the
    // name.
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0 && !rawName.startsWith('\0'))
        bytes.truncate(end);
    const QString name = QString::fromUtf8(bytes);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // Above 0 rather than 0 or more: a name without a slash (-1) or directly below the root (0)
    // leaves no folder to compare.
    return slash > 0 && folders.contains(name.left(slash)) && serverName.match(name.mid(slash + 1)).hasMatch();
}

// Closes the descriptor when it goes out of scope.
struct Descriptor
{
    // Negative when opening failed. A copy of this struct would close the same descriptor twice,
    // so keep it a local.
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QStringList standardFolders()
{
    // No trailing slashes: isDisplaySocket compares these with the text before a name's last
    // slash.
    return {QStringLiteral("/tmp/.X11-unix"), QStringLiteral("/run/user/%1").arg(::getuid())};
}

QSet<quint64> clientSockets(const QStringList &folders)
{
    QSet<quint64> clients;
    const Descriptor diag{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (diag.fd < 0)
        return clients;
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // The dump flag asks for the whole list of sockets instead of a single one.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_UNIX;
    // Every state bit is set, so no socket is left out for its state.
    message.request.udiag_states = ~0u;
    // Both attributes are needed: the name tells that a socket is a server's end, the peer gives
    // the inode of the client at the other end.
    message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.fd, &message, sizeof(message), 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof(kernel))
        < 0)
        return clients;

    // Aligned because the bytes are read in place as nlmsghdr.
    alignas(nlmsghdr) std::array<char, 32768> buffer;
    for (;;) {
        const ssize_t size = ::recv(diag.fd, buffer.data(), buffer.size(), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            return clients;
        int remaining = int(size);
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // The list spans several datagrams; this message ends it, not an empty read.
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)
                return clients;
            const auto *socket = static_cast<const unix_diag_msg *>(NLMSG_DATA(header));
            // What remains after the netlink header and the fixed part of the message is the
            // attributes.
            int attributesSize = int(header->nlmsg_len - NLMSG_LENGTH(sizeof(*socket)));
            QByteArray name;
            // Stays 0 for a socket without a peer, such as the listening one, which bears the same
            // name but is no connection.
            quint32 peer = 0;
            for (auto *attribute = reinterpret_cast<const rtattr *>(socket + 1); RTA_OK(attribute, attributesSize);
                 attribute = RTA_NEXT(attribute, attributesSize)) {
                const auto *data = static_cast<const char *>(RTA_DATA(attribute));
                const auto length = qsizetype(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME)
                    name = QByteArray(data, length);
                else if (attribute->rta_type == UNIX_DIAG_PEER && length >= qsizetype(sizeof(peer)))
                    std::memcpy(&peer, data, sizeof(peer));
            }
            // The server's end of a connection bears its listening name.
            if (peer != 0 && !name.isEmpty() && isDisplaySocket(name, folders))
                clients.insert(peer);
        }
    }
}

// With "/proc" and 42 this reads the links in "/proc/42/fd". The result is empty when that folder
// cannot be opened, as for a process that has ended.
QSet<quint64> socketsOf(const QString &procRoot, qint64 pid)
{
    QSet<quint64> sockets;
    const QByteArray folder = QFile::encodeName(procRoot) + '/' + QByteArray::number(pid) + "/fd";
    const Descriptor fds{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (fds.fd < 0)
        return sockets;
    std::array<char, 8192> buffer;
    for (;;) {
        const ssize_t size = ::getdents64(fds.fd, buffer.data(), buffer.size());
        if (size <= 0)
            return sockets;
        for (ssize_t offset = 0; offset < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer.data() + offset);
            // Advanced before the checks below, since each of them may skip to the next entry.
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            std::array<char, 64> target{};
            const ssize_t length = ::readlinkat(fds.fd, entry->d_name, target.data(), target.size() - 1);
            constexpr std::string_view prefix = "socket:[";
            // The link text carries no end mark, so its length comes from the call; a failed read
            // (-1) becomes an empty text and is skipped.
            const std::string_view text(target.data(), length > 0 ? size_t(length) : 0);
            if (!text.starts_with(prefix) || !text.ends_with(']'))
                continue;
            quint64 inode = 0;
            const char *begin = text.data() + prefix.size();
            const char *end = text.data() + text.size() - 1;
            // "socket:[12345]" yields 12345. A stray character stops the parser before the
            // bracket, and the entry is dropped.
            if (std::from_chars(begin, end, inode).ptr == end)
                sockets.insert(inode);
        }
    }
}

} // namespace Platform::DisplayClients

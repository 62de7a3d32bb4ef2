// The kernel's sock_diag replies that tell the display's clients: every
// socket of the computer is in them, named and connected as any program of
// the child's chose. The input is the replies to the looks' dump requests in
// the order they come, each as a 16-bit little-endian length and its bytes;
// two looks read them, the second with the clients the first found as relays.
#include "fuzzsupport.h"

#include "Platform/linux/displayclients.h"

#include <algorithm>
#include <cstring>

using namespace Platform::DisplayClients;

namespace {

// Hands out the replies of the input, one per receive; nothing once they
// are used up.
class Replies final : public DiagChannel
{
public:
    explicit Replies(const QByteArray &input)
        : m_input(input)
    {
    }

    bool send(const void *, size_t) override { return true; }
    ssize_t receive(char *buffer, size_t size) override
    {
        if (m_at + 2 > m_input.size())
            return 0;
        const auto length = qsizetype(quint8(m_input[m_at]) | quint8(m_input[m_at + 1]) << 8);
        const QByteArray reply = m_input.mid(m_at + 2, length);
        m_at += 2 + reply.size();
        const size_t copied = std::min(size, size_t(reply.size()));
        std::memcpy(buffer, reply.constData(), copied);
        return ssize_t(copied);
    }

private:
    QByteArray m_input;
    qsizetype m_at = 0;
};

// Whether the inode is written in the input as the kernel writes one (32
// bits, little-endian).
bool named(const QByteArray &input, quint64 inode)
{
    if (inode > 0xffffffffu)
        return false;
    const char bytes[] = {char(inode), char(inode >> 8), char(inode >> 16), char(inode >> 24)};
    return input.contains(QByteArrayView(bytes, 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    Watcher watcher({QStringLiteral("/tmp/.X11-unix"), QStringLiteral("/run/user/1000")},
                    std::make_unique<Replies>(input));
    const QSet<quint64> clients = watcher.clientSockets();
    const QSet<quint64> relayed = watcher.clientSockets(clients);
    // A client is a socket the replies name.
    for (const QSet<quint64> *found : {&clients, &relayed}) {
        for (const quint64 client : *found)
            FUZZ_CHECK(named(input, client));
    }
    return 0;
}

// A program of the user's that takes a screen saver's name, for the system
// events tests.
//   screen_saver_test_app ADDRESS NAME  connects to the bus at ADDRESS, takes
//       NAME, writes "owned" and then follows its input, one command a line:
//         active true|false   says so on NAME's ActiveChanged, and writes
//                             "said" once the bus has it
//         exec PROGRAM ARG…   runs PROGRAM in its place, keeping its bus
//                             connection open
//   screen_saver_test_app idle          writes "idle" and waits until its
//                                       input closes
//   screen_saver_test_app fork ADDRESS NAME PROGRAM
//       connects to the bus at ADDRESS and forks: this process runs PROGRAM
//       in its place ("idle"), so the bus names it for the connection, while
//       the forked one takes NAME over the inherited connection once PROGRAM
//       runs, says on NAME's ActiveChanged that the screens are off, writes
//       "said" once the bus has it, and lives as long as PROGRAM does.
//       Written against the socket, as the forked process has no D-Bus
//       library thread.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
void say(const char *line)
{
    std::cout << line << std::endl;
}

// Every descriptor stays open in the next program, the bus connection too.
void keepDescriptorsOpen()
{
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        if (const int fd = name.toInt(); fd > 2)
            ::fcntl(fd, F_SETFD, 0);
    }
}
// D-Bus messages in little-endian order, with what the forked process needs.
class Marshaller
{
public:
    std::string bytes;

    void align(std::size_t to)
    {
        while (bytes.size() % to)
            bytes.push_back('\0');
    }
    void byte(char value) { bytes.push_back(value); }
    void u32(std::uint32_t value)
    {
        align(4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char((value >> shift) & 0xff));
    }
    void text(const std::string &value)
    {
        u32(std::uint32_t(value.size()));
        bytes += value;
        bytes.push_back('\0');
    }
    void signature(const std::string &value)
    {
        byte(char(value.size()));
        bytes += value;
        bytes.push_back('\0');
    }
};

struct Header
{
    char type; // 1 method call, 4 signal
    std::string path;
    std::string interface;
    std::string member;
    std::string destination;
};

std::string message(const Header &header, std::uint32_t serial, const std::string &signature, const std::string &body)
{
    Marshaller out;
    out.byte('l');
    out.byte(header.type);
    out.byte(0);
    out.byte(1);
    out.u32(std::uint32_t(body.size()));
    out.u32(serial);
    out.u32(0); // the length of the header fields, set below
    out.align(8);
    const std::size_t fieldsStart = out.bytes.size();
    const auto field = [&](char code, const char *type, const std::string &value) {
        if (value.empty())
            return;
        out.align(8);
        out.byte(code);
        out.signature(type);
        if (type[0] == 'g')
            out.signature(value);
        else
            out.text(value);
    };
    field(1, "o", header.path);
    field(2, "s", header.interface);
    field(3, "s", header.member);
    field(6, "s", header.destination);
    field(8, "g", signature);
    const auto fieldsLength = std::uint32_t(out.bytes.size() - fieldsStart);
    std::memcpy(out.bytes.data() + 12, &fieldsLength, 4);
    out.align(8);
    return out.bytes + body;
}

const Header busCall{1, "/org/freedesktop/DBus", "org.freedesktop.DBus", {}, "org.freedesktop.DBus"};

bool sendAll(int socket, const std::string &bytes)
{
    return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

std::uint32_t u32At(const std::string &bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Reads messages until the answer to the call with `serial`.
bool awaitReply(int socket, std::uint32_t serial)
{
    std::string buffer;
    for (;;) {
        while (buffer.size() >= 16) {
            const std::size_t fieldsEnd = 16 + u32At(buffer, 12);
            const std::size_t total = ((fieldsEnd + 7) / 8) * 8 + u32At(buffer, 4);
            if (buffer.size() < total)
                break;
            const char type = buffer[1];
            // The header fields, for REPLY_SERIAL (5) of a reply or an error.
            for (std::size_t at = 16; (type == 2 || type == 3) && at < fieldsEnd;) {
                at = ((at + 7) / 8) * 8;
                const char code = buffer[at];
                const std::string kind(buffer.data() + at + 2, std::size_t(buffer[at + 1]));
                at += 3 + kind.size();
                if (kind == "u") {
                    at = ((at + 3) / 4) * 4;
                    if (code == 5 && u32At(buffer, at) == serial)
                        return true;
                    at += 4;
                } else if (kind == "g") {
                    at += 2 + std::size_t(buffer[at]);
                } else {
                    at = ((at + 3) / 4) * 4;
                    at += 5 + u32At(buffer, at);
                }
            }
            buffer.erase(0, total);
        }
        char chunk[4096];
        const ssize_t read = ::recv(socket, chunk, sizeof chunk, 0);
        if (read <= 0)
            return false;
        buffer.append(chunk, std::size_t(read));
    }
}

// A connection to the bus at a "unix:path=" or "unix:abstract=" address,
// authenticated and greeted.
int connectToBus(const std::string &address)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    socklen_t length = 0;
    const std::string path = address.substr(0, address.find(','));
    for (const char *prefix : {"unix:path=", "unix:abstract="}) {
        if (path.rfind(prefix, 0) != 0)
            continue;
        const std::string name = path.substr(std::strlen(prefix));
        // An abstract name starts with a zero byte and has no end mark.
        const std::size_t at = prefix[5] == 'a' ? 1 : 0;
        if (at + name.size() + 1 > sizeof where.sun_path)
            return -1;
        std::memcpy(where.sun_path + at, name.data(), name.size());
        length = socklen_t(offsetof(sockaddr_un, sun_path) + at + name.size() + (at ? 0 : 1));
    }
    const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bus < 0 || length == 0 || ::connect(bus, reinterpret_cast<sockaddr *>(&where), length) != 0)
        return -1;
    std::string user;
    for (const char digit : std::to_string(::getuid())) {
        static const char hex[] = "0123456789abcdef";
        user += hex[(unsigned char)digit >> 4];
        user += hex[(unsigned char)digit & 0xf];
    }
    if (!sendAll(bus, std::string(1, '\0') + "AUTH EXTERNAL " + user + "\r\n"))
        return -1;
    std::string answer;
    for (char next = 0; next != '\n';) {
        if (::recv(bus, &next, 1, 0) != 1)
            return -1;
        answer += next;
    }
    Header hello = busCall;
    hello.member = "Hello";
    if (answer.rfind("OK ", 0) != 0 || !sendAll(bus, "BEGIN\r\n") || !sendAll(bus, message(hello, 1, {}, {}))
        || !awaitReply(bus, 1))
        return -1;
    return bus;
}

int forkTheConnection(const std::string &address, const std::string &name, const char *program)
{
    const int bus = connectToBus(address);
    int ran[2];
    if (bus < 0 || ::pipe2(ran, O_CLOEXEC) != 0)
        return 1;
    const pid_t forked = ::fork();
    if (forked < 0)
        return 1;
    if (forked > 0) {
        ::close(ran[0]);
        char *const arguments[] = {const_cast<char *>(program), const_cast<char *>("idle"), nullptr};
        ::execv(program, arguments);
        return 1;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(ran[1]);
    // The pipe ends once the connecting process runs the program.
    char none = 0;
    if (::read(ran[0], &none, 1) != 0)
        return 1;
    Header request = busCall;
    request.member = "RequestName";
    Marshaller owner;
    owner.text(name);
    owner.u32(4); // do not queue
    std::string path = '/' + name;
    for (char &c : path)
        c = c == '.' ? '/' : c;
    Marshaller on;
    on.u32(1);
    Header ping = busCall;
    ping.member = "GetId";
    if (!sendAll(bus, message(request, 2, "su", owner.bytes))
        || !sendAll(bus, message({4, path, name, "ActiveChanged", {}}, 3, "b", on.bytes))
        || !sendAll(bus, message(ping, 4, {}, {})) || !awaitReply(bus, 4))
        return 1;
    say("said");
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "fork")
        return forkTheConnection(argv[2], argv[3], argv[4]);
    if (argc == 2 && std::string(argv[1]) == "idle") {
        say("idle");
        for (std::string line; std::getline(std::cin, line);) {}
        return 0;
    }
    if (argc != 3)
        return 2;
    QCoreApplication application(argc, argv);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("bus"));
    if (!bus.registerService(name))
        return 1;
    say("owned");
    const QString path = u'/' + QString(name).replace(u'.', u'/');
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("active ", 0) == 0) {
            QDBusMessage signal = QDBusMessage::createSignal(path, name, QStringLiteral("ActiveChanged"));
            signal << (line == "active true");
            bus.send(signal);
            // The bus answers in order: the signal went out before the answer.
            bus.interface()->serviceOwner(name);
            say("said");
        } else if (line.rfind("exec ", 0) == 0) {
            std::vector<std::string> words;
            for (std::size_t at = 5; at <= line.size();) {
                const std::size_t end = std::min(line.find(' ', at), line.size());
                words.push_back(line.substr(at, end - at));
                at = end + 1;
            }
            std::vector<char *> arguments;
            arguments.reserve(words.size() + 1);
            for (std::string &word : words)
                arguments.push_back(word.data());
            arguments.push_back(nullptr);
            keepDescriptorsOpen();
            ::execv(arguments[0], arguments.data());
            return 1;
        }
    }
    return 0;
}

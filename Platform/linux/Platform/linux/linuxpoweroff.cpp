#include "linuxpoweroff.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

// The write end is what the signal handler may touch.
int signalPipe[2] = {-1, -1};

// One signal as the handler saw it; the sender's program is read there, as
// the sender may be gone by the time the event loop reads the record.
struct Received
{
    int number;
    pid_t sender;
    uid_t user;
    char program[256];
};

void onSignal(int number, siginfo_t *info, void *)
{
    // The interrupted code may be about to read errno; a full pipe makes
    // write() set it.
    const int savedErrno = errno;
    Received received = {number, info->si_pid, info->si_uid, {}};
    // "/proc/<pid>/exe", made with what a signal handler may call.
    char link[32] = "/proc/";
    char digits[12];
    int count = 0;
    for (unsigned value = unsigned(info->si_pid); count == 0 || value > 0; value /= 10)
        digits[count++] = char('0' + value % 10);
    std::size_t at = 6;
    while (count > 0)
        link[at++] = digits[--count];
    for (const char c : {'/', 'e', 'x', 'e', '\0'})
        link[at++] = c;
    const ssize_t length = ::readlink(link, received.program, sizeof received.program - 1);
    received.program[length > 0 ? length : 0] = '\0';
    const auto written = ::write(signalPipe[0], &received, sizeof received);
    Q_UNUSED(written);
    errno = savedErrno;
}

QString cause(const Received &received)
{
    const QString program = received.program[0] ? QFile::decodeName(received.program) : QStringLiteral("?");
    return QStringLiteral("tín hiệu %1 từ tiến trình %2 (%3), uid %4")
        .arg(received.number == SIGHUP ? QStringLiteral("SIGHUP") : QStringLiteral("SIGTERM"))
        .arg(received.sender)
        .arg(program)
        .arg(received.user);
}

} // namespace

LinuxPowerOff::LinuxPowerOff(QDBusConnection systemBus, QObject *parent)
    : PowerOff(parent)
{
    systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), this,
                      SLOT(prepareForShutdown(bool)));

    // Datagrams: a record is read whole or, when the pipe is full, dropped whole.
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinuxPowerOff::readSignal);
    struct sigaction action = {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

LinuxPowerOff::~LinuxPowerOff()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void LinuxPowerOff::prepareForShutdown(bool starting)
{
    if (starting)
        Q_EMIT announced();
    else
        Q_EMIT withdrawn();
}

void LinuxPowerOff::readSignal()
{
    // Signals in a row end the process once: the first one says why.
    Received first = {};
    Received received;
    bool any = false;
    while (::read(signalPipe[1], &received, sizeof received) == sizeof received) {
        if (!any)
            first = received;
        any = true;
    }
    if (any)
        Q_EMIT terminationRequested(cause(first));
}

} // namespace Platform

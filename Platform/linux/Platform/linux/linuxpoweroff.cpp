#include "linuxpoweroff.h"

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

void onSignal(int number)
{
    // The interrupted code may be about to read errno; a full pipe makes
    // write() set it.
    const int savedErrno = errno;
    const char byte = char(number);
    const auto written = ::write(signalPipe[0], &byte, 1);
    Q_UNUSED(written);
    errno = savedErrno;
}

} // namespace

LinuxPowerOff::LinuxPowerOff(QDBusConnection systemBus, QObject *parent)
    : PowerOff(parent)
{
    systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForShutdown"), this,
                      SLOT(prepareForShutdown(bool)));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinuxPowerOff::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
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
    char bytes[16];
    bool any = false;
    while (::read(signalPipe[1], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        Q_EMIT terminationRequested();
}

} // namespace Platform

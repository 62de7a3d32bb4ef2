/*
 * Emits one signal for a changed clock or a changed time zone, from two separate watches. start()
 * arms a timer descriptor and hands it to a socket notifier, whose activation leads to
 * onReadable(); a file watcher covers the zone file. stop() ends both, and start() may follow
 * again.
 */
#include "clockchangewatcher.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Platform {

namespace {
const QString zoneFile = QStringLiteral("/etc/localtime");
}

ClockChangeWatcher::ClockChangeWatcher(QObject *parent) : QObject(parent)
{
    connect(&m_zone, &QFileSystemWatcher::fileChanged, this, [this] {
        // The file is usually replaced, which ends the watch: watch it again.
        watchZone();
        Q_EMIT changed();
    });
}

ClockChangeWatcher::~ClockChangeWatcher()
{
    stop();
}

bool ClockChangeWatcher::start()
{
    if (isStarted())
        return true;
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return false;
    if (!arm()) {
        // Closes the descriptor just opened, so that isStarted() does not report a timer that was
        // never armed.
        stop();
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockChangeWatcher::onReadable);
    watchZone();
    return true;
}

void ClockChangeWatcher::stop()
{
    // The notifier goes before the descriptor is closed, so that it never watches a closed one.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_zone.files().isEmpty())
        m_zone.removePaths(m_zone.files());
}

// A timer at the largest moment that never expires; the kernel cancels it
// when the clock is set.
bool ClockChangeWatcher::arm()
{
    itimerspec never{};
    never.it_value.tv_sec = std::numeric_limits<time_t>::max();
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
}

void ClockChangeWatcher::onReadable()
{
    quint64 expirations = 0;
    const ssize_t read = ::read(m_fd, &expirations, sizeof expirations);
    // Setting the clock makes the read fail with ECANCELED; arming again readies the timer for the
    // next change.
    if (read < 0 && errno == ECANCELED) {
        arm();
        Q_EMIT changed();
    }
}

void ClockChangeWatcher::watchZone()
{
    // A missing file cannot be watched, and a path still listed needs no second watch.
    if (QFileInfo::exists(zoneFile) && !m_zone.files().contains(zoneFile))
        m_zone.addPath(zoneFile);
}

} // namespace Platform

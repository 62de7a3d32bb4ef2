/*
 * Emits changed() when the realtime clock is set or the zone file comes to name another zone.
 * start() opens both sources: a timerfd, whose cancellation reaches onReadable() through a socket
 * notifier, and a watch on the zone file's folder, whose events onZoneFolderChanged() checks
 * against the signature kept in m_zone. m_fd doubles as the started flag, so stop() resets it and
 * start() can be called again afterwards.
 */
#include "clockchangewatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Platform {

ClockChangeWatcher::ClockChangeWatcher(QString zoneFile, QObject *parent)
    : QObject(parent)
    , m_zoneFile(std::move(zoneFile))
{
    connect(&m_zoneFolder, &QFileSystemWatcher::directoryChanged, this, &ClockChangeWatcher::onZoneFolderChanged);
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
        stop();
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockChangeWatcher::onReadable);
    m_zone = zoneSignature();
    const QString folder = QFileInfo(m_zoneFile).absolutePath();
    if (QFileInfo(folder).isDir())
        m_zoneFolder.addPath(folder);
    return true;
}

void ClockChangeWatcher::stop()
{
    // The notifier goes before the descriptor it polls is closed. After a start that failed to arm
    // there is no notifier yet, and deleting null does nothing.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_zoneFolder.directories().isEmpty())
        m_zoneFolder.removePaths(m_zoneFolder.directories());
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
    // A cancelled timer shows as a read that fails with ECANCELED. It is armed again so that the
    // next setting of the clock is told too.
    if (read < 0 && errno == ECANCELED) {
        arm();
        Q_EMIT changed();
    }
}

// Other files of the folder change too: only a different zone is told.
void ClockChangeWatcher::onZoneFolderChanged()
{
    QByteArray zone = zoneSignature();
    if (zone == m_zone)
        return;
    m_zone = std::move(zone);
    Q_EMIT changed();
}

// Where the link points and which file that is, as it was last written.
QByteArray ClockChangeWatcher::zoneSignature() const
{
    const QByteArray path = QFile::encodeName(m_zoneFile);
    std::array<char, 4096> target{};
    // On a plain file readlink fails with -1 and the signature holds only what stat tells; when
    // both fail it is empty.
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    QByteArray signature(target.data(), length > 0 ? length : 0);
    struct stat info
    {};
    // stat follows the link, so a zone file rewritten under the same link text still changes the
    // signature.
    if (::stat(path.constData(), &info) == 0) {
        signature += '\0' + QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino))
            + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(info.st_size));
    }
    return signature;
}

} // namespace Platform

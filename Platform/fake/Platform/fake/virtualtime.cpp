/*
 * Runs timers against a clock that moves only on request. Arming stores an entry under a growing
 * id and returns a handle whose destruction cancels it. advance() repeatedly lets fireNext() pick
 * the earliest entry, move the clock to its due moment and run or queue its callback, settling the
 * event loop in between. One mutex guards the entries and the clock, and it is released before a
 * callback runs directly. Handles refer back to the clock, so it must outlive them.
 */
#include "virtualtime.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <algorithm>

namespace Platform {

class VirtualTime::VirtualTimer final : public QObject, public Timer
{
    Q_OBJECT

public:
    VirtualTimer(VirtualTime &time, quint64 id)
        : m_time(time)
        , m_id(id)
    {
    }
    // Waits for the mutex before the QObject part is torn down, so fireNext() can use a handle it
    // finds in an entry for as long as it holds the lock.
    ~VirtualTimer() override { m_time.cancel(m_id); }
    bool isActive() const override { return m_time.isArmed(m_id); }

private:
    VirtualTime &m_time;
    quint64 m_id;
};

VirtualTime::VirtualTime(Date start)
    : m_wallOffset(start.secondsSinceReference())
{
}

Calendar VirtualTime::calendar() const
{
    QMutexLocker locker(&m_mutex);
    return Calendar(m_zone);
}

void VirtualTime::setTimeZone(const QTimeZone &zone)
{
    QMutexLocker locker(&m_mutex);
    m_zone = zone;
}

Date VirtualTime::now() const
{
    QMutexLocker locker(&m_mutex);
    // The wall clock is the elapsed time plus an offset, so it advances in step with the timers.
    return Date(m_wallOffset + m_elapsed);
}

double VirtualTime::elapsed() const
{
    QMutexLocker locker(&m_mutex);
    return m_elapsed;
}

std::unique_ptr<Timer> VirtualTime::singleShot(double seconds, double, std::function<void()> callback)
{
    return arm(seconds, 0, std::move(callback));
}

std::unique_ptr<Timer> VirtualTime::repeating(double interval, double, std::function<void()> callback)
{
    // A repeating timer with no interval would fire forever within one moment.
    return arm(interval, std::max(interval, 1e-3), std::move(callback));
}

std::unique_ptr<Timer> VirtualTime::arm(double seconds, double interval, std::function<void()> callback)
{
    QMutexLocker locker(&m_mutex);
    const quint64 id = m_nextId++;
    auto handle = std::make_unique<VirtualTimer>(*this, id);
    // A negative delay counts as zero. The handle is created on the arming thread, and its thread
    // affinity later decides where the callback runs.
    m_entries.emplace(id, Entry{m_elapsed + std::max(seconds, 0.0), interval, std::move(callback), handle.get()});
    return handle;
}

void VirtualTime::cancel(quint64 id)
{
    QMutexLocker locker(&m_mutex);
    m_entries.erase(id);
}

bool VirtualTime::isArmed(quint64 id) const
{
    QMutexLocker locker(&m_mutex);
    return m_entries.contains(id);
}

bool VirtualTime::fireNext(double until)
{
    QMutexLocker locker(&m_mutex);
    auto next = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // The strict comparison keeps the first entry found among equal due moments; the map is
        // ordered by id, so that is the one armed first.
        if (next == m_entries.end() || it->second.due < next->second.due)
            next = it;
    }
    if (next == m_entries.end() || next->second.due > until)
        return false;

    m_elapsed = std::max(m_elapsed, next->second.due);
    Entry &entry = next->second;
    // Copied because the entry may be erased below, or by the callback itself when it drops its
    // handle.
    std::function<void()> callback = entry.callback;
    VirtualTimer *handle = entry.handle;
    // Settled before the callback runs, so a one-shot timer already reads as inactive inside its
    // own callback.
    if (entry.interval > 0)
        entry.due += entry.interval;
    else
        m_entries.erase(next);

    if (handle->thread() != QThread::currentThread()) {
        // Posted while the lock is held, so the handle is still alive; a
        // handle destroyed before the event is handled drops it.
        QMetaObject::invokeMethod(handle, std::move(callback), Qt::QueuedConnection);
        return true;
    }
    // The mutex is not recursive: a callback that arms or cancels a timer, or reads the clock,
    // would deadlock if it were still held.
    locker.unlock();
    callback();
    return true;
}

// With a timer repeating every 2 s from 0, advance(5) fires it at 2 and 4, finds 6 beyond the
// target and leaves the clock at 5. A negative value counts as zero, which still fires timers due
// now.
void VirtualTime::advance(double seconds)
{
    double target = 0;
    {
        QMutexLocker locker(&m_mutex);
        target = m_elapsed + std::max(seconds, 0.0);
    }
    // Lets work already queued arm its timers before the first one is chosen.
    settle();
    while (fireNext(target))
        settle();
    {
        QMutexLocker locker(&m_mutex);
        // A callback may itself have advanced past the target; the maximum keeps the clock from
        // going back.
        m_elapsed = std::max(m_elapsed, target);
    }
    settle();
}

void VirtualTime::setWallClock(Date moment)
{
    QMutexLocker locker(&m_mutex);
    // Only the offset changes, so timers keep their due moments. With 10 s elapsed, setting the
    // wall clock to 100 stores 90, and now() gives 100.
    m_wallOffset = moment.secondsSinceReference() - m_elapsed;
}

void VirtualTime::settle()
{
    // Handlers may post further events or deletions, hence several rounds; the fixed number keeps
    // endless reposting from looping here forever.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

int VirtualTime::activeTimerCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_entries.size());
}

QList<double> VirtualTime::dueIn() const
{
    QMutexLocker locker(&m_mutex);
    QList<double> due;
    for (const auto &[id, entry] : m_entries)
        due.append(entry.due - m_elapsed);
    std::sort(due.begin(), due.end());
    return due;
}

std::optional<double> VirtualTime::nextDue() const
{
    QMutexLocker locker(&m_mutex);
    std::optional<double> earliest;
    // Entries are ordered by id rather than due moment, so all of them have to be compared.
    for (const auto &[id, entry] : m_entries) {
        if (!earliest || entry.due < *earliest)
            earliest = entry.due;
    }
    if (!earliest)
        return std::nullopt;
    return *earliest - m_elapsed;
}

} // namespace Platform

#include "virtualtime.moc"

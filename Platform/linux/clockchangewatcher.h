#pragma once

#include <QFileSystemWatcher>
#include <QObject>

class QSocketNotifier;

namespace Platform {

// Tells when the system clock is set (a realtime timerfd armed with
// TFD_TIMER_CANCEL_ON_SET) or the time zone changes (/etc/localtime).
class ClockChangeWatcher final : public QObject
{
    Q_OBJECT
public:
    explicit ClockChangeWatcher(QObject *parent = nullptr);
    ~ClockChangeWatcher() override;

    // False when the kernel refused the timer.
    bool start();
    void stop();
    bool isStarted() const { return m_fd >= 0; }

Q_SIGNALS:
    void changed();

private:
    bool arm();
    void onReadable();
    void watchZone();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher m_zone;
};

} // namespace Platform

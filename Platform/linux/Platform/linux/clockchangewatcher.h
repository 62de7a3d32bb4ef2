#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>

class QSocketNotifier;

namespace Platform {

// Tells when the system clock is set (a realtime timerfd armed with
// TFD_TIMER_CANCEL_ON_SET) or the time zone changes. The zone file is
// usually a link that tools replace rather than write, so its folder is
// watched and a change is told once, when the zone the file names changed.
class ClockChangeWatcher final : public QObject
{
    Q_OBJECT
public:
    explicit ClockChangeWatcher(QString zoneFile = QStringLiteral("/etc/localtime"), QObject *parent = nullptr);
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
    void onZoneFolderChanged();
    QByteArray zoneSignature() const;

    QString m_zoneFile;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher m_zoneFolder;
    QByteArray m_zone;
};

} // namespace Platform

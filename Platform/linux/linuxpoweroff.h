#pragma once

#include "Platform/poweroff.h"

#include <QDBusConnection>

class QSocketNotifier;

namespace Platform {

// The end of the session on Linux: logind's PrepareForShutdown(true) on the
// system bus, and SIGTERM or SIGHUP, which a handler turns into an event
// through a self-pipe. (The session manager's request to save data is a
// signal of the GUI application; the application connects it to
// announced().) One per
// process: it owns the two signals' handlers.
class LinuxPowerOff final : public PowerOff
{
    Q_OBJECT
public:
    explicit LinuxPowerOff(QDBusConnection systemBus, QObject *parent = nullptr);
    ~LinuxPowerOff() override;

private Q_SLOTS:
    void prepareForShutdown(bool starting);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Platform

#pragma once

#include "Platform/poweroff.h"

#include <QDBusConnection>

class QSocketNotifier;

namespace Platform {

// The end of the session on Linux: logind's PrepareForShutdown on the system
// bus (true announces, false withdraws), and SIGTERM or SIGHUP, which a
// handler turns into an event through a self-pipe, with the sender's process,
// program and user: a signal says nothing of why it came, its sender does.
// (The session manager's Die reaches the application as Qt's Quit event.)
// One per process: it owns the two signals' handlers.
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

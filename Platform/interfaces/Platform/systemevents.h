#pragma once

#include "Platform/workspace.h"

#include <QObject>

namespace Platform {

// What happens on the computer that the child agent reacts to. Events are
// delivered on the main thread while the source is started.
class SystemEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    // While the computer is limited new apps are looked for eagerly, so that
    // they close at once; otherwise launches cost nothing to watch.
    virtual void setWatchingLaunchesEagerly(bool eager) = 0;

Q_SIGNALS:
    void appLaunched(const Platform::RunningApp &app);
    void appActivated(const Platform::RunningApp &app);
    void screensDidWake();
    void screensDidSleep();
    void sessionDidBecomeActive();
    void sessionDidResignActive();
    // The computer itself woke from sleep, or is about to sleep. Handlers of
    // willSleep run before the computer suspends.
    void didWake();
    void willSleep();
    void screenLocked();
    void screenUnlocked();
    // The system clock was set or the time zone changed.
    void clockChanged();
};

} // namespace Platform

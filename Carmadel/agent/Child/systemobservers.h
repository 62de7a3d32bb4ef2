#pragma once

#include "screenpresence.h"

#include "Platform/workspace.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>

namespace Platform {
class SystemEvents;
}

// Follows what happens on the computer: launched and activated apps, sleep
// and wake, the session, the screen lock and clock changes, and the screen
// presence they add up to (followed even while not installed). Installing
// again replaces the set of observers; stop() removes it.
class SystemObservers : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void(const Platform::RunningApp &app)> appSeen;
        // The presence changed; true when the computer is active, so that
        // what follows a wake or an unlock may run.
        std::function<bool()> presenceChanged;
        // The computer (`systemWoke`) or its screens woke, or the session
        // came to the front.
        std::function<void(bool systemWoke)> wokeUp;
        // The screen was unlocked, or the system clock was set.
        std::function<void()> lookAgain;
    };

    SystemObservers(Platform::SystemEvents &events, Hooks hooks, QObject *parent = nullptr);

    const ScreenPresence &presence() const { return m_presence; }
    void install(bool watchLaunchesEagerly);
    void stop();

private:
    // Records one condition; true when what follows may run.
    bool note(bool ScreenPresence::*condition, bool holds);

    Platform::SystemEvents &m_events;
    Hooks m_hooks;
    ScreenPresence m_presence;
    QList<QMetaObject::Connection> m_connections;
};

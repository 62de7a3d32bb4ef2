/*
 * Remembers what the caller last asked for, as two independent flags, and emits nothing by itself.
 * Stopping leaves the eager flag as it was, and repeated starts need only one stop.
 */
#pragma once

#include "Platform/systemevents.h"

namespace Platform {

// Tests Q_EMIT the signals themselves.
class FakeSystemEvents final : public SystemEvents
{
    Q_OBJECT
public:
    using SystemEvents::SystemEvents;

    void start() override { m_started = true; }
    void stop() override { m_started = false; }
    void setWatchingLaunchesEagerly(bool eager) override { m_eager = eager; }

    bool isStarted() const { return m_started; }
    bool isWatchingEagerly() const { return m_eager; }

private:
    bool m_started = false;
    bool m_eager = false;
};

} // namespace Platform

#pragma once

#include <QString>

namespace Platform {

// Keeps the system from throttling this process's timers while no window is
// visible. Begun and ended in pairs.
class BackgroundActivity
{
public:
    virtual ~BackgroundActivity() = default;
    virtual void begin(const QString &reason) = 0;
    virtual void end() = 0;
};

// Linux does not throttle the timers of a background process.
class NoBackgroundActivity final : public BackgroundActivity
{
public:
    void begin(const QString &) override {}
    void end() override {}
};

} // namespace Platform

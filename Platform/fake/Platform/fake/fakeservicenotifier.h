#pragma once

#include "Platform/servicenotifier.h"

#include <QStringList>

namespace Platform {

// A service manager in memory: the watchdog period is set by the test, and
// every notification is recorded as "ready" or "alive".
class FakeServiceNotifier final : public ServiceNotifier
{
public:
    std::optional<std::chrono::microseconds> watchdogTimeout() const override { return timeout; }
    void notifyReady() override { sent.append(QStringLiteral("ready")); }
    void notifyAlive() override { sent.append(QStringLiteral("alive")); }

    std::optional<std::chrono::microseconds> timeout;
    QStringList sent;
};

} // namespace Platform

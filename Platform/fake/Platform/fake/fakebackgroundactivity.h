/*
 * Keeps a balance in memory: begin() adds one and end() takes one away, so paired calls bring
 * held() back to zero. The latest reason outlasts its end().
 */
#pragma once

#include "Platform/backgroundactivity.h"

namespace Platform {

// Counts the activities that are held.
class FakeBackgroundActivity final : public BackgroundActivity
{
public:
    void begin(const QString &reason) override
    {
        ++m_held;
        m_lastReason = reason;
    }
    void end() override { --m_held; }
    int held() const { return m_held; }
    QString lastReason() const { return m_lastReason; }

private:
    int m_held = 0;
    QString m_lastReason;
};

} // namespace Platform

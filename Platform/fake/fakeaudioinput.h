#pragma once

#include "Platform/audioinput.h"

namespace Platform {

// A microphone that tests switch on and off; counts the probes.
class FakeAudioInput final : public AudioInput
{
public:
    QCoro::Task<bool> captureInUse() override
    {
        ++m_probes;
        co_return m_inUse;
    }

    void setInUse(bool inUse) { m_inUse = inUse; }
    int probes() const { return m_probes; }

private:
    bool m_inUse = false;
    int m_probes = 0;
};

} // namespace Platform

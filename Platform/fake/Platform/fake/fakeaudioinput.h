#pragma once

#include "Platform/audioinput.h"

#include <QObject>

namespace Platform {

// A microphone that tests switch on and off. While held, probes wait until
// release() (or 30 s), as a slow sound server would make them.
class FakeAudioInput final : public QObject, public AudioInput
{
    Q_OBJECT
public:
    QCoro::Task<bool> captureInUse() override;

    void setInUse(bool inUse) { m_inUse = inUse; }
    void hold() { m_held = true; }
    void release();
    int probes() const { return m_probes; }

Q_SIGNALS:
    void released();

private:
    bool m_inUse = false;
    bool m_held = false;
    int m_probes = 0;
};

} // namespace Platform

/*
 * Answers microphone probes from a preset flag, after suspending them while held.
 */
#include "fakeaudioinput.h"

#include <QCoro/QCoroSignal>

namespace Platform {

QCoro::Task<bool> FakeAudioInput::captureInUse()
{
    ++m_probes;
    if (m_held)
        co_await qCoro(this, &FakeAudioInput::released, std::chrono::seconds(30));
    // Read after the wait, so a setInUse() made during the hold decides the answer.
    co_return m_inUse;
}

void FakeAudioInput::release()
{
    // Cleared before the signal, so that a probe started by a resumed caller does not wait again.
    m_held = false;
    Q_EMIT released();
}

} // namespace Platform

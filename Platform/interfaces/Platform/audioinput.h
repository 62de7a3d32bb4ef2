#pragma once

#include <QCoro/QCoroTask>

namespace Platform {

// The microphone: whether some process is recording from the default audio
// input right now (a call, a recording). A probe that fails answers false.
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    virtual QCoro::Task<bool> captureInUse() = 0;
};

} // namespace Platform

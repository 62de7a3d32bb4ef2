#include "childcontroller.h"

void ChildController::beginPairing()
{
    m_pairingWaited = 0;
    m_pairingLastPoll = 0;
    setPhase(Phase::pairing);
    setPairingError(std::nullopt);
}

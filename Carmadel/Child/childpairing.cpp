#include "childcontroller.h"

// Enters the pairing phase with a fresh count; no code is requested yet.
void ChildController::beginPairing()
{
    m_pairingWaited = 0;
    m_pairingLastPoll = 0;
    setPhase(Phase::pairing);
    setPairingError(std::nullopt);
}

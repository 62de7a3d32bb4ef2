/*
 * Picks refresh and polling intervals from the arguments alone, polling less often the longer
 * pairing takes.
 */
#include "synccadence.h"

namespace SyncCadence {

Refresh parentRefresh(bool visible, bool realtimeConnected)
{
    if (visible)
        return realtimeConnected ? Refresh{30, Scope::devicesOnly} : Refresh{20, Scope::full};
    return realtimeConnected ? Refresh{900, Scope::requestsOnly} : Refresh{300, Scope::requestsOnly};
}

qint64 pairingPollInterval(qint64 waitedSeconds)
{
    if (waitedSeconds < 60)
        return 3;
    if (waitedSeconds < 300)
        return 5;
    return 10;
}

bool shouldPollPairing(qint64 waitedSeconds, qint64 lastPollAt)
{
    // At 62 s with the last poll at 58 s, 4 is below 5, so the poll waits until 63 s.
    return waitedSeconds - lastPollAt >= pairingPollInterval(waitedSeconds);
}

} // namespace SyncCadence

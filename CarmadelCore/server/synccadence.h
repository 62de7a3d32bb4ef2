#pragma once

#include <QtGlobal>

// How often the parent console refreshes and what each refresh reloads, and
// how often a child computer asks whether its pairing code was confirmed.
namespace SyncCadence {

enum class Scope { full, devicesOnly, requestsOnly };

struct Refresh
{
    double interval = 0; // seconds
    Scope scope = Scope::full;

    bool operator==(const Refresh &) const = default;
};

Refresh parentRefresh(bool visible, bool realtimeConnected);
// Seconds between two pairing polls after `waitedSeconds` of waiting.
qint64 pairingPollInterval(qint64 waitedSeconds);
bool shouldPollPairing(qint64 waitedSeconds, qint64 lastPollAt);

} // namespace SyncCadence

#pragma once

#include <QString>

// The follow-up the child agent performs after a command.
enum class CommandSideEffect {
    none,
    // Fetch the device policy again.
    refreshPolicy,
    // Send the application inventory again, forced.
    uploadInventory,
    // Report the new lock state in a heartbeat.
    sendHeartbeat,
};

// What handling one command came to.
struct CommandOutcome
{
    // "APPLIED", "FAILED" or "UNSUPPORTED".
    QString state;
    // A sentence for the parents, sent with the acknowledgement.
    QString detail;
    CommandSideEffect effect = CommandSideEffect::none;
    // The command had been handled before; this is the stored result.
    bool duplicate = false;

    bool operator==(const CommandOutcome &) const = default;
};

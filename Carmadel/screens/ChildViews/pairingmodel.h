#pragma once

#include <QString>

#include <optional>

class ChildConsole;

// What the pairing screen shows: the code, how long it stays valid and the
// last pairing failure.
struct PairingModel
{
    QString code;
    std::optional<QString> validity;
    std::optional<QString> error;

    bool operator==(const PairingModel &) const = default;

    static PairingModel of(const QString &code, int secondsLeft, const std::optional<QString> &error);
    static PairingModel read(const ChildConsole &console);

    // The "not a child's computer" link: back to the choice of mode, except
    // on a computer under the child's limits, where it does nothing.
    static void leave(ChildConsole &console);
};

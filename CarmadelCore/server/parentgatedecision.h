#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Turns the server's answer to a parent-PIN attempt, or the offline check,
// into one outcome. The server's refusal always wins: stored verifiers are
// consulted only when the server could not be asked.
namespace ParentGateDecision {

namespace Server {
// The server's error code, or "HTTP_" and the status.
struct Other
{
    QString text;
    bool operator==(const Other &) const = default;
};
struct Ok
{
    bool operator==(const Ok &) const = default;
};
struct Incorrect
{
    bool operator==(const Incorrect &) const = default;
};
struct Locked
{
    bool operator==(const Locked &) const = default;
};
struct NotSet
{
    bool operator==(const NotSet &) const = default;
};
struct Offline
{
    bool operator==(const Offline &) const = default;
};
} // namespace Server

using ServerResult
    = std::variant<Server::Other, Server::Ok, Server::Incorrect, Server::Locked, Server::NotSet, Server::Offline>;

namespace Gate {
// Carries the text of Server::Other.
struct Error
{
    QString text;
    bool operator==(const Error &) const = default;
};
struct Verified
{
    bool operator==(const Verified &) const = default;
};
struct WrongPin
{
    bool operator==(const WrongPin &) const = default;
};
struct TooManyAttempts
{
    bool operator==(const TooManyAttempts &) const = default;
};
struct NeedsPinSetup
{
    bool operator==(const NeedsPinSetup &) const = default;
};
struct OfflineNoVerifier
{
    bool operator==(const OfflineNoVerifier &) const = default;
};
} // namespace Gate

using Outcome = std::variant<Gate::Error, Gate::Verified, Gate::WrongPin, Gate::TooManyAttempts, Gate::NeedsPinSetup,
                             Gate::OfflineNoVerifier>;

// The result of a PIN check from its HTTP status (0: no reply) and the
// server's error code.
ServerResult serverResult(int status, const std::optional<QString> &code);
// The outcome for the PIN as typed, given the server's result and the usable
// verifiers for the offline check.
Outcome decide(const QString &pin, const ServerResult &result, const QStringList &verifiers);

} // namespace ParentGateDecision

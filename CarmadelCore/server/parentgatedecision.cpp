/*
 * Judges a PIN attempt in two steps that keep no state. serverResult sorts the HTTP status and
 * error code into one variant case, and decide visits that case to pick the outcome. The PIN and
 * the verifiers are looked at in the Offline case alone.
 */
#include "parentgatedecision.h"

#include "familypinverifier.h"

namespace ParentGateDecision {

ServerResult serverResult(int status, const std::optional<QString> &code)
{
    if (status >= 200 && status <= 299)
        return Server::Ok{};
    if (status == 0)
        return Server::Offline{};
    // Known codes are matched before the status: a 503 with PIN_LOCKED is Locked, a 503 with an
    // unknown code is Offline, and a 400 with an unknown code is Other.
    if (code) {
        if (*code == u"PIN_INCORRECT")
            return Server::Incorrect{};
        if (*code == u"PIN_LOCKED")
            return Server::Locked{};
        if (*code == u"PIN_NOT_SET")
            return Server::NotSet{};
        if (status >= 500)
            return Server::Offline{};
        return Server::Other{*code};
    }
    if (status >= 500)
        return Server::Offline{};
    return Server::Other{QStringLiteral("HTTP_%1").arg(status)};
}

Outcome decide(const QString &pin, const ServerResult &result, const QStringList &verifiers)
{
    struct Visitor
    {
        const QString &pin;
        const QStringList &verifiers;

        Outcome operator()(const Server::Other &other) const { return Gate::Error{other.text}; }
        Outcome operator()(const Server::Ok &) const { return Gate::Verified{}; }
        Outcome operator()(const Server::Incorrect &) const { return Gate::WrongPin{}; }
        Outcome operator()(const Server::Locked &) const { return Gate::TooManyAttempts{}; }
        Outcome operator()(const Server::NotSet &) const { return Gate::NeedsPinSetup{}; }
        Outcome operator()(const Server::Offline &) const
        {
            // Without verifiers the PIN cannot be checked at all, which must stay distinct from a
            // wrong PIN.
            if (verifiers.isEmpty())
                return Gate::OfflineNoVerifier{};
            if (FamilyPinVerifier::matches(pin, verifiers))
                return Gate::Verified{};
            return Gate::WrongPin{};
        }
    };
    return std::visit(Visitor{pin, verifiers}, result);
}

} // namespace ParentGateDecision

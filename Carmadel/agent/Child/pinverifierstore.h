#pragma once

#include "server/boundpinverifiers.h"

#include <QJsonObject>

#include <optional>

namespace Platform {
class Settings;
}

// The parent-PIN verifiers the server gave for this family and device, kept
// for the offline PIN check under "Carmadel_FamilyPinVerifiersBound".
class PinVerifierStore
{
public:
    explicit PinVerifierStore(Platform::Settings &settings);

    // Keeps the verifiers of a verifier reply, or removes the stored ones
    // (and those of earlier versions) when the reply holds none.
    void save(const QJsonObject &reply);
    std::optional<BoundPinVerifiers> stored() const;

private:
    Platform::Settings &m_settings;
};

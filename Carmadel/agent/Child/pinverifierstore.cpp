/*
 * Keeps one encoded verifier set in the settings: a reply that yields a set overwrites it, a reply
 * that yields none erases it, and reading gives nothing when no entry is stored.
 */
#include "pinverifierstore.h"

#include "Platform/settings.h"
#include "base/settingskeys.h"

PinVerifierStore::PinVerifierStore(Platform::Settings &settings)
    : m_settings(settings)
{
}

void PinVerifierStore::save(const QJsonObject &reply)
{
    if (const auto verifiers = BoundPinVerifiers::from(reply)) {
        m_settings.setData(SettingsKeys::familyPinVerifiersBound, verifiers->encoded());
        return;
    }
    m_settings.remove(SettingsKeys::familyPinVerifiersBound);
    m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
}

std::optional<BoundPinVerifiers> PinVerifierStore::stored() const
{
    const auto bytes = m_settings.data(SettingsKeys::familyPinVerifiersBound);
    return bytes ? BoundPinVerifiers::decode(*bytes) : std::nullopt;
}

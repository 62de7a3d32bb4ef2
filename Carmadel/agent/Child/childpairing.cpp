#include "childcontroller.h"

#include "childidentity.h"
#include "pairingflow.h"

#include "Platform/settings.h"
#include "base/settingskeys.h"

#include <QPointer>

void ChildController::beginPairing()
{
    // A stored pairing keeps its limits whatever its keychain holds: only
    // the family service's removal unpairs it.
    if (m_identity->missingSecret() != ChildIdentity::MissingSecret::none) {
        enterActive();
        return;
    }
    m_published->setPhase(Phase::pairing);
    m_pairing->begin();
}

QCoro::Task<bool> ChildController::pairingConfirmed(PairingFlow::Confirmed confirmed)
{
    QPointer self(this);
    // A secret the keychain did not keep would be gone at the next start,
    // while the family holds this computer: nothing counts as paired before.
    const bool kept = co_await m_identity->keepSecret(confirmed.secret);
    if (!self || !kept)
        co_return false;
    // The stored family taking its computer back keeps the stored limits
    // until its first accepted sync replaces them; a new family starts
    // from the defaults.
    const bool sameFamily = m_identity->hasStoredPairing();
    m_settings.remove(SettingsKeys::familyPinVerifiersBound);
    m_settings.remove(SettingsKeys::legacyFamilyPinVerifiers);
    m_identity->store(confirmed.familyId, confirmed.childName, confirmed.secret);
    m_settings.setString(SettingsKeys::childId, confirmed.childId);
    if (!sameFamily)
        m_stateModel->store(ChildState());
    enterActive();
    co_await submitPermissionCheck();
    if (self)
        Q_EMIT pairedStateChanged();
    co_return true;
}

/*
 * Builds the child agent, the application model and the adapters that child screens talk to, all
 * over one shared set of fake settings and virtual time. The model and adapter pointers stay empty
 * until make() runs, so screens can be built only after it.
 */
#include "screensharness.h"

#include "Child/childstatestore.h"
#include "base/settingskeys.h"
#include "server/boundpinverifiers.h"
#include "server/familypinverifier.h"

ScreensHarness::ScreensHarness()
    : loginItems(launchAgent, c.settings, RunningCopy{QStringLiteral("/opt/carmadel"), true}, QStringLiteral("1.0.0"),
                 QStringLiteral("1"))
{
    launchAgent.enabled = false;
}

ScreensHarness::~ScreensHarness()
{
    // Built over *model, so it goes before the model does.
    console.reset();
    model.reset();
    Platform::VirtualTime::settle();
}

AppModel &ScreensHarness::make(const ChildState &state)
{
    // Pairing, mode and state are stored first because makeLoaded() reads them as a start-up
    // would.
    c.storePairing();
    c.settings.setString(SettingsKeys::appMode, QStringLiteral("child"));
    ChildStateStore(c.settings, c.paths).save(state);
    ChildController &child = c.makeLoaded();
    model = std::make_unique<AppModel>(AppModel::Collaborators{c.settings, c.time, c.time, child, parent, loginItems});
    console = std::make_unique<ChildConsoleAdapter>(*model, child);
    gate = std::make_shared<GateBackendAdapter>(*model, child, updater);
    return *model;
}

void ScreensHarness::storePinVerifier(const QString &pin)
{
    // The verifier is the salt, a colon and the derived key in hex, so check and store must use
    // the same iterations and key length.
    const QString salt = QStringLiteral("salt");
    const QString verifier = salt + u':'
        + FamilyPinVerifier::pbkdf2Hex(pin, salt, FamilyPinVerifier::iterations, FamilyPinVerifier::keyLength).value();
    c.settings.setData(
        SettingsKeys::familyPinVerifiersBound,
        BoundPinVerifiers::make(QStringLiteral("fam_1"), QStringLiteral("dev_mac_test"), {verifier}).encoded());
}

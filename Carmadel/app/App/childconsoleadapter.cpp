/*
 * Presents the child controller and the application model to the child screens through the
 * ChildConsole interface. Changes arrive as relayed signals without data, and a screen then calls
 * status() for a fresh snapshot. Requests go the other way: pairing and extra time to the
 * controller, mode and gate to the model.
 */
#include "childconsoleadapter.h"

#include "Child/childcontroller.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"

namespace {

// Translates between two separate enums. Without a default label the compiler can warn when a note
// is added but not mapped; until then such a value reads as none.
ChildConsole::KeychainNote keychainNote(ChildIdentity::KeychainNote note)
{
    switch (note) {
    case ChildIdentity::KeychainNote::none:
        break;
    case ChildIdentity::KeychainNote::locked:
        return ChildConsole::KeychainNote::locked;
    case ChildIdentity::KeychainNote::pairAgain:
        return ChildConsole::KeychainNote::pairAgain;
    }
    return ChildConsole::KeychainNote::none;
}

} // namespace

ChildConsoleAdapter::ChildConsoleAdapter(AppModel &app, ChildController &child, QObject *parent)
    : ChildConsole(parent)
    , m_app(app)
    , m_child(child)
{
    // Signal to signal, with this object as receiver, so Qt drops both connections when the
    // adapter is destroyed.
    connect(&child, &ChildController::phaseChanged, this, &ChildConsole::phaseChanged);
    connect(&child.published(), &ChildPublished::changed, this, &ChildConsole::changed);
}

ChildConsole::Status ChildConsoleAdapter::status() const
{
    // Built anew on each call, so nothing cached can go stale. The designators must follow the
    // declaration order of Status, and a member left out would silently take its default.
    const ChildPublished &child = m_child.published();
    return {
        .selfEnrolled = child.selfEnrolled(),
        .isSolo = child.isSolo(),
        .enforcing = child.enforcing(),
        .childName = child.childName(),
        .connection = child.connection(),
        .isLocked = child.isLocked(),
        .headline = child.headline(),
        .secondsUntilChange = child.secondsUntilChange(),
        .countdownCaption = child.countdownCaption(),
        .managedSummary = child.managedSummary(),
        .lastParentAction = child.lastParentAction(),
        .lastClosedApp = child.lastClosedApp(),
        .askShow = child.askShow(),
        .extraRequestMinutes = child.extraRequestMinutes(),
        .extraTimeNote = child.extraTimeNote(),
        .serverRejected = child.serverRejected(),
        .keychainNote = keychainNote(child.keychainNote()),
        .pairingCode = child.pairingCode(),
        .pairing = child.phase() == ChildPublished::Phase::pairing,
        .pairingSecondsLeft = child.pairingSecondsLeft(),
        .pairingError = child.pairingError(),
    };
}

void ChildConsoleAdapter::askExtraTime(int minutes)
{
    m_child.askExtraTime(minutes);
}

void ChildConsoleAdapter::beginPairing()
{
    m_child.beginPairing();
}

void ChildConsoleAdapter::chooseChild()
{
    m_app.choose(AppMode::child);
}

void ChildConsoleAdapter::chooseParent()
{
    m_app.choose(AppMode::parent);
}

bool ChildConsoleAdapter::isManagedDevice() const
{
    return m_app.isManagedDevice();
}

void ChildConsoleAdapter::changeModeAuthorized()
{
    m_app.changeModeAuthorized();
}

// The gate is set even when no delegate exists; only bringing up the window is skipped then.
void ChildConsoleAdapter::openParentMenu()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->showWindow();
    m_app.setGate(GateIntent::childMenu);
}

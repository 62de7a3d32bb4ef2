#include "childconsoleadapter.h"

#include "Child/childcontroller.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"

namespace {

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
    connect(&child, &ChildController::phaseChanged, this, &ChildConsole::phaseChanged);
    connect(&child, &ChildController::changed, this, &ChildConsole::changed);
}

ChildConsole::Status ChildConsoleAdapter::status() const
{
    return {
        .selfEnrolled = m_child.selfEnrolled(),
        .isSolo = m_child.isSolo(),
        .enforcing = m_child.enforcing(),
        .childName = m_child.childName(),
        .connection = m_child.connection(),
        .isLocked = m_child.isLocked(),
        .headline = m_child.headline(),
        .secondsUntilChange = m_child.secondsUntilChange(),
        .countdownCaption = m_child.countdownCaption(),
        .managedSummary = m_child.managedSummary(),
        .lastParentAction = m_child.lastParentAction(),
        .lastClosedApp = m_child.lastClosedApp(),
        .askShow = m_child.askShow(),
        .extraRequestMinutes = m_child.extraRequestMinutes(),
        .extraTimeNote = m_child.extraTimeNote(),
        .serverRejected = m_child.serverRejected(),
        .keychainNote = keychainNote(m_child.keychainNote()),
        .pairingCode = m_child.pairingCode(),
        .pairing = m_child.phase() == ChildController::Phase::pairing,
        .pairingSecondsLeft = m_child.pairingSecondsLeft(),
        .pairingError = m_child.pairingError(),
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

void ChildConsoleAdapter::openParentMenu()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->showWindow();
    m_app.setGate(GateIntent::childMenu);
}

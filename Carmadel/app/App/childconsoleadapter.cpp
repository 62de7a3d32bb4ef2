#include "childconsoleadapter.h"

#include "Child/childcontroller.h"
#include "Ports/updater.h"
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

GateBackendAdapter::GateBackendAdapter(AppModel &app, const ChildController &child, Updater &updater)
    : m_app(app)
    , m_child(child)
    , m_updater(updater)
{
}

// The calls hand back the model's own tasks, so a sheet that goes away
// meanwhile leaves nothing of its own behind.
QCoro::Task<ParentGateDecision::Outcome> GateBackendAdapter::verifyPin(QString pin)
{
    co_return co_await m_app.verifyGatePin(std::move(pin));
}

QCoro::Task<> GateBackendAdapter::resetPin(QString email, QString password, QString newPin)
{
    co_await m_app.resetGatePin(std::move(email), std::move(password), std::move(newPin));
}

QCoro::Task<GateBackend::CommandResult> GateBackendAdapter::runCommand(QString type, QJsonObject payload, QString pin)
{
    co_return co_await m_app.runGateCommand(std::move(type), std::move(payload), std::move(pin));
}

void GateBackendAdapter::opened(const QString &pin)
{
    m_app.gateOpened(pin);
}

QCoro::Task<std::optional<QString>> GateBackendAdapter::goHome()
{
    co_return co_await m_app.goHomeFromGate();
}

void GateBackendAdapter::close()
{
    m_app.setGate(std::nullopt);
}

void GateBackendAdapter::quit()
{
    m_app.setGate(std::nullopt);
    m_app.authorizeQuit();
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->requestQuit();
}

void GateBackendAdapter::checkForUpdate()
{
    m_app.setGate(std::nullopt);
    m_updater.checkInteractively();
}

bool GateBackendAdapter::extraTimeRunning() const
{
    const std::optional<Date> until = m_child.state().tempAllowedUntil;
    return until && *until > m_child.now();
}

PickerAgentAdapter::PickerAgentAdapter(ChildController &child)
    : m_child(child)
{
}

ChildState PickerAgentAdapter::state() const
{
    return m_child.state();
}

QCoro::Task<QList<Platform::InstalledApp>> PickerAgentAdapter::installedApps()
{
    co_return co_await m_child.installedApps();
}

// The agent outlives the picker: nothing of this object is used once the
// command runs.
QCoro::Task<bool> PickerAgentAdapter::process(IncomingCommand command)
{
    const ChildController::CommandResult result
        = co_await m_child.process(std::move(command), QStringLiteral("tại máy"));
    co_return result.state == u"APPLIED";
}

/*
 * Connects the parent controller to the ParentConsole interface: signals come up from the
 * controller, and requests go down to it. Seven of the controller's signals are folded into
 * stateChanged, while loading, the banner and the time keep signals of their own. Each request is
 * a coroutine that moves its arguments on, awaits the controller's task and returns the result as
 * it is. An exception from that task passes through to the caller, as nothing here catches it.
 */
#include "parentconsoleadapter.h"

ParentConsoleAdapter::ParentConsoleAdapter(ParentController &controller, QObject *parent)
    : ParentConsole(parent)
    , m_controller(controller)
{
    // This signal is declared in ParentSide, a base of the controller, hence the other class name.
    // A listener to stateChanged is not told which of the seven values changed and must read again
    // what it shows.
    connect(&controller, &ParentSide::signedInChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::familyNameChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::displayNameChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::devicesChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::historyChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::requestsChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::connectionChanged, this, &ParentConsole::stateChanged);
    connect(&controller, &ParentController::loadingChanged, this, &ParentConsole::loadingChanged);
    connect(&controller, &ParentController::bannerChanged, this, &ParentConsole::bannerChanged);
    // Kept apart from stateChanged, so that a new time alone does not announce a change of
    // devices, requests or history.
    connect(&controller, &ParentController::nowChanged, this, &ParentConsole::nowChanged);
}

// The controller lives for the whole process, so its tasks are handed on.
QCoro::Task<> ParentConsoleAdapter::loginWithEmail(QString email, QString password)
{
    co_await m_controller.loginWithEmail(std::move(email), std::move(password));
}

QCoro::Task<> ParentConsoleAdapter::forgotPassword(QString email)
{
    co_await m_controller.forgotPassword(std::move(email));
}

// A missing number of minutes is passed on as missing, with no default filled in here.
QCoro::Task<> ParentConsoleAdapter::respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes)
{
    co_await m_controller.respond(std::move(request), approve, minutes);
}

// The result type is the interface's own name for what the controller returns, so no conversion is
// written out, and the same goes for saving and loading a policy.
QCoro::Task<ParentConsole::Registration>
ParentConsoleAdapter::registerWithEmail(QString familyName, QString displayName, QString email, QString password)
{
    co_return co_await m_controller.registerWithEmail(std::move(familyName), std::move(displayName), std::move(email),
                                                      std::move(password));
}

QCoro::Task<QString> ParentConsoleAdapter::resendVerificationEmail(QString email)
{
    co_return co_await m_controller.resendVerificationEmail(std::move(email));
}

QCoro::Task<> ParentConsoleAdapter::send(QString type, QString deviceId, QJsonObject payload)
{
    co_await m_controller.send(std::move(type), std::move(deviceId), std::move(payload));
}

QCoro::Task<> ParentConsoleAdapter::renameDevice(QString deviceId, QString name)
{
    co_await m_controller.renameDevice(std::move(deviceId), std::move(name));
}

QCoro::Task<> ParentConsoleAdapter::deleteDevice(QString deviceId)
{
    co_await m_controller.deleteDevice(std::move(deviceId));
}

QCoro::Task<bool> ParentConsoleAdapter::pairDevice(QString code, QString name)
{
    co_return co_await m_controller.pairDevice(std::move(code), std::move(name));
}

// The base policy and the rules travel as separate arguments and are not merged here; the outcome
// is the controller's.
QCoro::Task<ParentConsole::PolicySave> ParentConsoleAdapter::savePolicy(QString deviceId, DevicePolicy base,
                                                                        QList<ScheduleRule> rules)
{
    co_return co_await m_controller.savePolicy(std::move(deviceId), std::move(base), std::move(rules));
}

// An empty optional from the controller reaches the screen as it is, so callers must be ready for
// no value.
QCoro::Task<std::optional<ManagedAppsInfo>> ParentConsoleAdapter::loadApps(QString deviceId)
{
    co_return co_await m_controller.loadApps(std::move(deviceId));
}

QCoro::Task<ParentConsole::DevicePolicy> ParentConsoleAdapter::loadPolicy(QString deviceId)
{
    co_return co_await m_controller.loadPolicy(std::move(deviceId));
}

QCoro::Task<bool> ParentConsoleAdapter::verifyUserPin(QString pin)
{
    co_return co_await m_controller.verifyUserPin(std::move(pin));
}

QCoro::Task<bool> ParentConsoleAdapter::fetchUserPinStatus()
{
    co_return co_await m_controller.fetchUserPinStatus();
}

// Neither PIN is checked or compared here, so an empty or unchanged one is passed on like any
// other.
QCoro::Task<> ParentConsoleAdapter::saveUserPin(QString currentPin, QString newPin)
{
    co_await m_controller.saveUserPin(std::move(currentPin), std::move(newPin));
}

QCoro::Task<> ParentConsoleAdapter::resetUserPin(QString password, QString newPin)
{
    co_await m_controller.resetUserPin(std::move(password), std::move(newPin));
}

QCoro::Task<QList<SignedInSession>> ParentConsoleAdapter::loadSessions()
{
    co_return co_await m_controller.loadSessions();
}

// Both values are optional and are handed on as given, including when both are missing; what each
// combination means is settled in the controller.
QCoro::Task<> ParentConsoleAdapter::revoke(std::optional<QString> sessionId, std::optional<QString> password)
{
    co_await m_controller.revoke(std::move(sessionId), std::move(password));
}

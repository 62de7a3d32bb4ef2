/*
 * Carries the parent gate's actions out on the application model, with the updater and the child
 * agent as helpers. PIN checks, resets and commands are awaited and their results returned
 * unchanged. Closing, quitting and checking for an update all clear the model's gate first.
 */
#include "gatebackendadapter.h"

#include "Child/childcontroller.h"
#include "Ports/updater.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"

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
    // The gate is cleared and the quit authorized before the delegate is asked, so the request
    // finds both done. With no delegate, no request is made.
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
    const ChildPublished &child = m_child.published();
    const std::optional<Date> until = child.state().tempAllowedUntil;
    // The end itself no longer counts: with an end at 18:00, 17:59 gives true and 18:00 gives
    // false. No end set also gives false. The time is the agent's own published one.
    return until && *until > child.now();
}

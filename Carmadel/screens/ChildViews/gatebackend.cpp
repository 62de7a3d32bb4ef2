/*
 * Carries out the parent gate's requests by passing them on to the application model, the updater
 * and the child controller. It holds only references, so those objects must outlive it. Closing,
 * quitting and checking for updates all begin by clearing the model's gate.
 */
#include "gatebackend.h"

#include "Child/childcontroller.h"
#include "Ports/updater.h"
#include "Shell/appdelegate.h"
#include "Shell/appmodel.h"

AppGateBackend::AppGateBackend(AppModel &app, const ChildController &child, Updater &updater)
    : m_app(app)
    , m_child(child)
    , m_updater(updater)
{
}

// The calls hand back the model's own tasks, so a sheet that goes away
// meanwhile leaves nothing of its own behind.
QCoro::Task<ParentGateDecision::Outcome> AppGateBackend::verifyPin(QString pin)
{
    return m_app.verifyGatePin(std::move(pin));
}

QCoro::Task<> AppGateBackend::resetPin(QString email, QString password, QString newPin)
{
    return m_app.resetGatePin(std::move(email), std::move(password), std::move(newPin));
}

QCoro::Task<ParentGate::CommandResult> AppGateBackend::runCommand(QString type, QJsonObject payload, QString pin)
{
    return m_app.runGateCommand(std::move(type), std::move(payload), std::move(pin));
}

void AppGateBackend::opened(const QString &pin)
{
    m_app.gateOpened(pin);
}

QCoro::Task<std::optional<QString>> AppGateBackend::goHome()
{
    return m_app.goHomeFromGate();
}

void AppGateBackend::close()
{
    m_app.setGate(std::nullopt);
}

// The quit is authorized before it is requested, so the request finds the permission in place.
// Without a delegate the gate still closes, but no quit is requested.
void AppGateBackend::quit()
{
    m_app.setGate(std::nullopt);
    m_app.authorizeQuit();
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->requestQuit();
}

void AppGateBackend::checkForUpdate()
{
    m_app.setGate(std::nullopt);
    m_updater.checkInteractively();
}

bool AppGateBackend::extraTimeRunning() const
{
    // No end time means no extra time, and an end equal to the present moment already counts as
    // over.
    const std::optional<Date> until = m_child.state().tempAllowedUntil;
    return until && *until > m_child.now();
}

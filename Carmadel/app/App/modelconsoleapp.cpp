/*
 * Serves the ConsoleApp interface from the application model and the child agent, reading the
 * agent's state and change signal from the controller directly. Requests are passed on unchanged,
 * and no value is kept between calls. Changes in the model or the agent are reported through the
 * single changed signal.
 */
#include "modelconsoleapp.h"

#include "childconsoleadapter.h"

#include "Child/childcontroller.h"
#include "Shell/appmodel.h"
#include "base/clock.h"

ModelConsoleApp::ModelConsoleApp(AppModel &model, ChildController &child, const Clock &clock, QObject *parent)
    : ConsoleApp(parent)
    , m_model(model)
    , m_child(child)
    , m_clock(clock)
{
    // The loop works because the four signals have the same signature: a braced list needs one
    // common type. A signal with other parameters needs a connect call of its own.
    for (const auto signal : {&AppModel::screenChanged, &AppModel::welcomeRequestedChanged,
                              &AppModel::settingsRequestedChanged, &AppModel::languageChanged})
        connect(&model, signal, this, &ConsoleApp::changed);
    // This computer's lock state shows in its quick actions.
    connect(&child, &ChildController::changed, this, &ConsoleApp::changed);
}

AppRoute::Input ModelConsoleApp::routeInput() const
{
    return m_model.routeInput();
}

bool ModelConsoleApp::welcomeRequested() const
{
    return m_model.welcomeRequested();
}

bool ModelConsoleApp::isManagedDevice() const
{
    return m_model.isManagedDevice();
}

void ModelConsoleApp::setSettingsRequested(bool requested)
{
    m_model.setSettingsRequested(requested);
}

void ModelConsoleApp::reconcile()
{
    m_model.reconcile();
}

void ModelConsoleApp::changeModeAuthorized()
{
    m_model.changeModeAuthorized();
}

void ModelConsoleApp::logout()
{
    m_model.logout();
}

QString ModelConsoleApp::language() const
{
    return m_model.language();
}

void ModelConsoleApp::setLanguage(const QString &choice)
{
    m_model.setLanguage(choice);
}

// The model lives for the whole process.
QCoro::Task<> ModelConsoleApp::addThisDevice()
{
    co_await m_model.addThisDevice();
}

bool ModelConsoleApp::childHasCredentials() const
{
    return m_child.hasCredentials();
}

std::optional<QString> ModelConsoleApp::localLockState(Date at) const
{
    // The credentials are tested first, so a computer without them reports nullopt and never a
    // lock state.
    if (!m_child.hasCredentials())
        return std::nullopt;
    // Only the state is taken from the result; the caller's moment is judged in the clock's
    // calendar.
    return m_child.state().heartbeatLock(at, m_clock.calendar()).state;
}

void ModelConsoleApp::unpairLocally()
{
    m_child.unpairLocally();
}

std::optional<QString> ModelConsoleApp::managedFamilyName() const
{
    return m_model.managedFamilyName();
}

QCoro::Task<> ModelConsoleApp::leaveFamilyAuthorized(QString pin)
{
    co_await m_model.leaveFamilyAuthorized(std::move(pin));
}

// Ownership of the new agent passes to the caller, and a second call makes another one.
std::unique_ptr<PickerAgent> ModelConsoleApp::localPickerAgent()
{
    return std::make_unique<ChildPickerAgent>(m_child);
}

/*
 * Answers the console screens from the application model and the child agent, passing each call on
 * as it comes. The agent supplies its credentials, the lock state, the local unpairing and the
 * picker; the rest goes to the model. Changes on both sides arrive as one signal.
 */
#include "consoleappadapter.h"

#include "pickeragentadapter.h"

#include "Child/childcontroller.h"
#include "Shell/appmodel.h"
#include "base/clock.h"

ConsoleAppAdapter::ConsoleAppAdapter(AppModel &model, ChildController &child, const Clock &clock, QObject *parent)
    : ConsoleApp(parent)
    , m_model(model)
    , m_child(child)
    , m_clock(clock)
{
    // The joined signal does not say what changed, so a listener has to read again whatever it
    // shows.
    connect(&model, &AppModel::screenChanged, this, &ConsoleApp::changed);
    connect(&model, &AppModel::welcomeRequestedChanged, this, &ConsoleApp::changed);
    connect(&model, &AppModel::settingsRequestedChanged, this, &ConsoleApp::changed);
    connect(&model, &AppModel::languageChanged, this, &ConsoleApp::changed);
    // This computer's lock state shows in its quick actions.
    connect(&child.published(), &ChildPublished::changed, this, &ConsoleApp::changed);
}

AppRoute::Input ConsoleAppAdapter::routeInput() const
{
    return m_model.routeInput();
}

bool ConsoleAppAdapter::welcomeRequested() const
{
    return m_model.welcomeRequested();
}

bool ConsoleAppAdapter::isManagedDevice() const
{
    return m_model.isManagedDevice();
}

void ConsoleAppAdapter::setSettingsRequested(bool requested)
{
    m_model.setSettingsRequested(requested);
}

void ConsoleAppAdapter::reconcile()
{
    m_model.reconcile();
}

void ConsoleAppAdapter::changeModeAuthorized()
{
    m_model.changeModeAuthorized();
}

void ConsoleAppAdapter::logout()
{
    m_model.logout();
}

QString ConsoleAppAdapter::language() const
{
    return m_model.language();
}

void ConsoleAppAdapter::setLanguage(const QString &choice)
{
    m_model.setLanguage(choice);
}

// The model lives for the whole process.
QCoro::Task<> ConsoleAppAdapter::addThisDevice()
{
    co_await m_model.addThisDevice();
}

bool ConsoleAppAdapter::childHasCredentials() const
{
    return m_child.hasCredentials();
}

std::optional<QString> ConsoleAppAdapter::localLockState(Date at) const
{
    // An agent without credentials has no lock state to report: the caller gets nullopt, not an
    // unlocked state.
    if (!m_child.hasCredentials())
        return std::nullopt;
    // The moment comes from the caller and only the calendar from the clock, so a screen can ask
    // about the time it is showing.
    return m_child.published().state().heartbeatLock(at, m_clock.calendar()).state;
}

void ConsoleAppAdapter::unpairLocally()
{
    m_child.unpairLocally();
}

std::optional<QString> ConsoleAppAdapter::managedFamilyName() const
{
    return m_model.managedFamilyName();
}

QCoro::Task<> ConsoleAppAdapter::leaveFamilyAuthorized(QString pin)
{
    co_await m_model.leaveFamilyAuthorized(std::move(pin));
}

// Every call makes a new agent, which the caller owns.
std::unique_ptr<PickerAgent> ConsoleAppAdapter::localPickerAgent()
{
    return std::make_unique<PickerAgentAdapter>(m_child);
}

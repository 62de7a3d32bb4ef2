/*
 * Lets the parent screens work on AppModel through the ConsoleApp interface. Calls go straight to
 * the model and no state is kept here, while four of the model's signals are merged into the one
 * changed(), so a listener reads the facts again instead of learning which of them moved.
 */
#include "consoleapp.h"

#include "Shell/appmodel.h"

ModelConsoleApp::ModelConsoleApp(AppModel &model, QObject *parent)
    : ConsoleApp(parent)
    , m_model(model)
{
    // The list works because the four signals share one signature; a signal with other arguments
    // needs its own connect.
    for (const auto signal : {&AppModel::screenChanged, &AppModel::welcomeRequestedChanged,
                              &AppModel::settingsRequestedChanged, &AppModel::languageChanged})
        connect(&model, signal, this, &ConsoleApp::changed);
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
    return m_model.addThisDevice();
}

/*
 * Holds what the sign-in form has typed and toggled, and works out from the console and the app
 * what the form may do. Setters emit changed only for a new value; actions check their own
 * conditions again and then hand over, and their outcome comes back through the two signals
 * forwarded in the constructor.
 */
#include "loginviewmodel.h"

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"

#include "texts/mactext.h"

LoginViewModel::LoginViewModel(ParentConsole &console, ConsoleApp &app, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_app(app)
{
    // formEnabled() and bottomButton() are computed on demand from these two objects, so their
    // changes must be passed on or a view would keep showing old answers.
    connect(&console, &ParentConsole::loadingChanged, this, &LoginViewModel::changed);
    connect(&app, &ConsoleApp::changed, this, &LoginViewModel::changed);
}

void LoginViewModel::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void LoginViewModel::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void LoginViewModel::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    Q_EMIT changed();
}

void LoginViewModel::setShowRegister(bool shown)
{
    if (shown == m_showRegister)
        return;
    m_showRegister = shown;
    Q_EMIT changed();
}

bool LoginViewModel::formEnabled() const
{
    return !m_console.loading();
}

// Blanks alone do not count as an e-mail: "  " with any password gives false.
bool LoginViewModel::signInEnabled() const
{
    // A password is taken as typed: a single blank counts.
    return formEnabled() && !m_email.trimmed().isEmpty() && !m_password.isEmpty();
}

LoginViewModel::BottomButton LoginViewModel::bottomButton() const
{
    return AppRoute::isRestricted(m_app.routeInput()) ? BottomButton::back : BottomButton::mode;
}

QString LoginViewModel::backLabelKey() const
{
    return m_app.welcomeRequested() ? QStringLiteral("login.back_to_welcome") : QStringLiteral("login.back_to_child");
}

void LoginViewModel::signIn()
{
    // Repeats the button's condition for callers that do not go through the button.
    if (!signInEnabled())
        return;
    // The console trims the e-mail itself and reports in its banner.
    m_console.loginWithEmail(m_email, m_password);
}

void LoginViewModel::requestPasswordReset()
{
    if (!formEnabled())
        return;
    if (m_email.trimmed().isEmpty()) {
        m_console.setBanner(MacText::t(QStringLiteral("login.forgot_need_email")));
        return;
    }
    m_console.forgotPassword(m_email);
}

void LoginViewModel::back()
{
    // The request is withdrawn first, so that reconcile() already runs without it.
    m_app.setSettingsRequested(false);
    m_app.reconcile();
}

void LoginViewModel::leaveAsChildComputer()
{
    // The computer may have become managed since the screen was drawn.
    if (m_app.isManagedDevice())
        return;
    m_app.changeModeAuthorized();
}

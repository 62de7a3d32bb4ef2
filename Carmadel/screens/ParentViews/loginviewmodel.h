#pragma once

#include <QObject>
#include <QString>

class ConsoleApp;
class ParentConsole;

// The sign-in screen's form: e-mail and password as typed, the eye toggle,
// the registration sheet's flag, which way out the bottom button offers, and
// the actions that hand over to the console and the model. The outcome of a
// sign-in or reset shows in the console's banner; the form keeps what was
// typed.
class LoginViewModel : public QObject
{
    Q_OBJECT

public:
    enum class BottomButton {
        back, // back to the child's screen or to the welcome choice
        mode, // this is a child's computer: back to the mode choice
    };

    LoginViewModel(ParentConsole &console, ConsoleApp &app, QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool showPassword() const { return m_showPassword; }
    void toggleShowPassword();
    bool showRegister() const { return m_showRegister; }
    void setShowRegister(bool shown);

    // The whole form is inert while the console works.
    bool formEnabled() const;
    bool signInEnabled() const;
    BottomButton bottomButton() const;
    // The text key of the back button.
    QString backLabelKey() const;

    void signIn();
    void requestPasswordReset();
    void back();
    void leaveAsChildComputer();

Q_SIGNALS:
    void changed();

private:
    ParentConsole &m_console;
    ConsoleApp &m_app;
    QString m_email;
    QString m_password;
    bool m_showPassword = false;
    bool m_showRegister = false;
};

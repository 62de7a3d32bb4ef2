#pragma once

#include "loginviewmodel.h"
#include "registersheet.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class ActionButton;
class LinkButton;
class QPushButton;
class IconButton;
class Scheduler;

// The sign-in page: the mascot, the title, the e-mail form in its card, the
// console's banner line and the one way out at the bottom. It presents the
// registration sheet while the form asks for it.
class LoginView : public QWidget
{
    Q_OBJECT

public:
    LoginView(ParentConsole &console, ConsoleApp &app, Scheduler &scheduler, QWidget *parent = nullptr);

    LoginViewModel &model() { return m_model; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    ActionButton *signInButton() const { return m_signIn; }
    QPushButton *bottomButton() const { return m_bottom; }
    QLabel *bannerLabel() const { return m_banner; }
    RegisterSheet *registerSheet() const { return m_sheet; }

private:
    QWidget *buildForm();
    void refresh();
    void refreshBanner();
    void presentRegister();

    ParentConsole &m_console;
    Scheduler &m_scheduler;
    LoginViewModel m_model;

    QWidget *m_form = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    IconButton *m_eye = nullptr;
    LinkButton *m_forgot = nullptr;
    ActionButton *m_signIn = nullptr;
    LinkButton *m_create = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_banner = nullptr;
    QPushButton *m_bottom = nullptr;
    QPointer<RegisterSheet> m_sheet;
    // The field the keyboard returns to once the request started from the
    // form has ended.
    QLineEdit *m_retry = nullptr;
};

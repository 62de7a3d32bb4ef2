#pragma once

#include "registerviewmodel.h"

#include <QDialog>

class BusyIndicator;
class QLabel;
class QLineEdit;
class ActionButton;
class QStackedWidget;
class IconButton;

// The registration sheet: the form and, once the service wants the e-mail
// confirmed, the waiting view with the resend button. Window-modal; deletes
// itself when closed.
class RegisterSheet : public QDialog
{
    Q_OBJECT

public:
    RegisterSheet(ParentConsole &console, Scheduler &scheduler, QWidget *parent);

    RegisterViewModel &model() { return m_model; }
    ActionButton *submitButton() const { return m_submit; }
    ActionButton *resendButton() const { return m_resend; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *infoLabel() const { return m_info; }
    bool waiting() const;

protected:
    void done(int result) override;

private:
    QWidget *buildForm();
    QWidget *buildWaiting();
    void refresh();

    RegisterViewModel m_model;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_password = nullptr;
    IconButton *m_eye = nullptr;
    QLabel *m_error = nullptr;
    BusyIndicator *m_progress = nullptr;
    ActionButton *m_submit = nullptr;
    QLabel *m_verify = nullptr;
    QLabel *m_info = nullptr;
    ActionButton *m_resend = nullptr;
};

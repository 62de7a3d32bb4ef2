#pragma once

#include "parentgatemodel.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class BigButton;
class TextLabel;
class QLineEdit;
class QProgressBar;
class ActionButton;
class LinkButton;

// The parent PIN gate: a window-modal sheet that asks for the family's
// parent PIN (or sets a new one with a parent's account) and then offers the
// actions of what it was opened for. Everything it does goes through its
// model; it redraws in place, so typed text and focus survive.
class ParentGateSheet : public QDialog
{
    Q_OBJECT

public:
    ParentGateSheet(std::shared_ptr<GateBackend> backend, GateIntent intent, Scheduler &scheduler,
                    QWidget *parent = nullptr);

    ParentGateModel &model() const { return *m_model; }

    QLineEdit *pinField() const { return m_pin; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *newPinField() const { return m_newPin; }
    QLineEdit *confirmField() const { return m_confirm; }
    ActionButton *continueButton() const { return m_continue; }
    LinkButton *forgotButton() const { return m_forgot; }
    ActionButton *savePinButton() const { return m_savePin; }
    // The child menu's command buttons, in the order of ParentGateModel::childMenu().
    const QList<BigButton *> &commandButtons() const { return m_commands; }
    QWidget *menu() const { return m_menu; }

    // Draws the model's state.
    void refresh();

protected:
    // Any key or click inside the sheet counts as input that keeps it open.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPinStep();
    QWidget *buildResetStep();
    QWidget *buildActions();
    ActionButton *button(const QString &text, bool prominent = false);
    QProgressBar *spinner();
    void submitReset();
    // Where the keyboard goes once a step changed or a check ended.
    void placeFocus();

    ParentGateModel *m_model;
    TextLabel *m_title = nullptr;
    // The pin, reset and actions steps, in the order of ParentGateModel::Step.
    QList<QWidget *> m_steps;
    QLineEdit *m_pin = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_newPin = nullptr;
    QLineEdit *m_confirm = nullptr;
    LinkButton *m_forgot = nullptr;
    ActionButton *m_continue = nullptr;
    ActionButton *m_back = nullptr;
    ActionButton *m_savePin = nullptr;
    QList<QProgressBar *> m_spinners;
    QWidget *m_menu = nullptr;
    QList<BigButton *> m_commands;
    QList<GateCommand> m_commandList;
    TextLabel *m_info = nullptr;
    TextLabel *m_history = nullptr;
    TextLabel *m_error = nullptr;
    // The step and the busy state placeFocus() last saw.
    ParentGateModel::Step m_focusedStep = ParentGateModel::Step::pin;
    bool m_wasBusy = false;
    // The command that had the keyboard when the menu went inert.
    QPointer<QWidget> m_menuFocus;
};

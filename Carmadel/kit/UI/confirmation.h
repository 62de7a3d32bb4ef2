#pragma once

#include "actionbutton.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A window-modal message in the screens' look: a title, a line of
// explanation (plain text, shown as written) and a row of kit buttons at its
// foot, in the order given, left to right. It deletes itself when closed.
class MessageSheet : public QDialog
{
    Q_OBJECT

public:
    MessageSheet(const QString &title, const QString &body, const QList<ActionButton *> &buttons, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
};

// A question before an action: a cancel button and the action's button. It
// opens with the keyboard on Cancel, so that Enter or Space pressed at once
// changes nothing; the action runs only from its own button.
class ConfirmationDialog : public MessageSheet
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        QString body;
        QString action;
        QString cancel;
    };

    ConfirmationDialog(const Texts &texts, ActionButton::Role actionRole, QWidget *parent);

    ActionButton *actionButton() const { return m_action; }
    ActionButton *cancelButton() const { return m_cancel; }

private:
    ConfirmationDialog(const Texts &texts, ActionButton *cancel, ActionButton *action, QWidget *parent);

    ActionButton *m_cancel;
    ActionButton *m_action;
};

// A message with answers: the first is the primary one, drawn last in the
// row and holding the keyboard, so that Enter gives it; Escape or closing
// the window gives the last. `answered` gets the index of the answer once.
class AnswerSheet : public MessageSheet
{
    Q_OBJECT

public:
    AnswerSheet(const QString &title, const QString &body, const QStringList &answers, QWidget *parent);

    QList<ActionButton *> buttons() const { return m_buttons; }

Q_SIGNALS:
    void answered(int index);

private:
    AnswerSheet(const QString &title, const QString &body, const QList<ActionButton *> &buttons, QWidget *parent);

    QList<ActionButton *> m_buttons; // in the order of the answers
};

namespace Confirmation {

// Asks before an action that cannot be undone, its button drawn as
// destructive. `confirmed` runs once that button was pressed and the
// question has closed.
void askDestructive(QWidget *parent, const QString &title, const QString &body, const QString &action,
                    const QString &cancel, std::function<void()> confirmed);
// Asks before the parent account signs out of this computer, wherever the
// sign-out was chosen; `signOut` runs once the parent confirmed.
void askSignOut(QWidget *parent, std::function<void()> signOut);

} // namespace Confirmation

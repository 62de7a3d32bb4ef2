#pragma once

#include "actionbutton.h"

#include <QDialog>
#include <QString>

#include <functional>

// A window-modal question before an action: a title, a line of
// explanation, and a row with a cancel button and the action's button. It
// opens with the keyboard on Cancel, so that Enter or Space pressed at once
// changes nothing; the action runs only from its own button. It deletes
// itself when closed.
class ConfirmationDialog : public QDialog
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
    ActionButton *m_cancel;
    ActionButton *m_action;
};

namespace Confirmation {

// Asks before an action that cannot be undone, its button drawn as
// destructive. `confirmed` runs once that button was pressed and the
// question has closed.
void askDestructive(QWidget *parent, const QString &title, const QString &body, const QString &action,
                    const QString &cancel, std::function<void()> confirmed);

} // namespace Confirmation

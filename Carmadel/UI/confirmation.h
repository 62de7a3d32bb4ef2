#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Confirmation {

// Asks before an action that cannot be undone: a window-modal question with
// the action's button in the destructive role and a cancel button.
// `confirmed` runs once the action's button was pressed and the question has
// closed.
void askDestructive(QWidget *parent, const QString &title, const QString &body, const QString &action,
                    const QString &cancel, std::function<void()> confirmed);

} // namespace Confirmation

#include "confirmation.h"

#include "screentext.h"
#include "theme.h"
#include "viewkit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

MessageSheet::MessageSheet(const QString &title, const QString &body, const QList<ActionButton *> &buttons,
                           QWidget *parent)
    : QDialog(parent)
{
    QVBoxLayout *column = ViewKit::sheetColumn(this, title, body);
    column->addSpacing(Theme::smallSpacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(Theme::tightSpacing);
    row->addStretch();
    for (ActionButton *button : buttons)
        row->addWidget(button);
    column->addLayout(row);
    setFixedWidth(qMax(Theme::promptWidth, column->minimumSize().width()));
    ViewKit::keepHeightFitted(this);
}

void MessageSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The ring shows where the keyboard starts, however the sheet was opened.
    // Showing a window forgets that the keyboard moved in it, so the mark is
    // set once it is shown.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

ConfirmationDialog::ConfirmationDialog(const Texts &texts, ActionButton::Role actionRole, QWidget *parent)
    : ConfirmationDialog(texts, new ActionButton(texts.cancel, ActionButton::Role::secondary),
                         new ActionButton(texts.action, actionRole), parent)
{
}

ConfirmationDialog::ConfirmationDialog(const Texts &texts, ActionButton *cancel, ActionButton *action, QWidget *parent)
    : MessageSheet(texts.title, texts.body, {cancel, action}, parent)
    , m_cancel(cancel)
    , m_action(action)
{
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_action, &QAbstractButton::clicked, this, &QDialog::accept);
    // The keyboard starts on the way out.
    m_cancel->setFocus();
}

namespace {

// The answers' buttons, in their order: the first primary, the others plain.
QList<ActionButton *> answerButtons(const QStringList &answers)
{
    QList<ActionButton *> buttons;
    for (const QString &answer : answers)
        buttons.append(
            new ActionButton(answer, buttons.isEmpty() ? ActionButton::Role::primary : ActionButton::Role::secondary));
    return buttons;
}

// The row's order: the primary answer last, where the eye ends.
QList<ActionButton *> primaryLast(QList<ActionButton *> buttons)
{
    if (!buttons.isEmpty())
        buttons.append(buttons.takeFirst());
    return buttons;
}

} // namespace

AnswerSheet::AnswerSheet(const QString &title, const QString &body, const QStringList &answers, QWidget *parent)
    : AnswerSheet(title, body, answerButtons(answers), parent)
{
}

AnswerSheet::AnswerSheet(const QString &title, const QString &body, const QList<ActionButton *> &buttons,
                         QWidget *parent)
    : MessageSheet(title, body, primaryLast(buttons), parent)
    , m_buttons(buttons)
{
    for (qsizetype index = 0; index < m_buttons.size(); ++index) {
        connect(m_buttons[index], &QAbstractButton::clicked, this, [this, index] {
            Q_EMIT answered(int(index));
            accept();
        });
    }
    // Escape, or the window closed: the last answer, as a way out.
    connect(this, &QDialog::rejected, this, [this] { Q_EMIT answered(int(m_buttons.size()) - 1); });
    if (!m_buttons.isEmpty())
        m_buttons.constFirst()->setFocus();
}

namespace Confirmation {

void askDestructive(QWidget *parent, const QString &title, const QString &body, const QString &action,
                    const QString &cancel, std::function<void()> confirmed)
{
    auto *dialog = new ConfirmationDialog({title, body, action, cancel}, ActionButton::Role::destructive, parent);
    QObject::connect(dialog, &QDialog::accepted, parent, std::move(confirmed), Qt::QueuedConnection);
    dialog->open();
}

void askSignOut(QWidget *parent, std::function<void()> signOut)
{
    using ScreenText::text;
    askDestructive(parent, text("home.signout_q"), text("home.signout_body"), text("common.sign_out"),
                   text("common.cancel"), std::move(signOut));
}

} // namespace Confirmation

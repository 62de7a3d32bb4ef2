/*
 * Builds a small question dialog and ties its two buttons to reject and accept. askDestructive()
 * creates it, connects the caller's function to the accepted signal and returns at once; the
 * answer comes later through the event loop. Cancelling runs nothing.
 */
#include "confirmation.h"

#include "brand.h"
#include "textlabel.h"
#include "theme.h"
#include "viewkit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ConfirmationDialog::ConfirmationDialog(const Texts &texts, ActionButton::Role actionRole, QWidget *parent)
    : QDialog(parent)
    , m_cancel(new ActionButton(texts.cancel, ActionButton::Role::secondary))
    , m_action(new ActionButton(texts.action, actionRole))
{
    setWindowTitle(texts.title);
    setWindowModality(Qt::WindowModal);
    // The dialog is made with new and nobody deletes it by hand, so a pointer to it or to its
    // buttons must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    ViewKit::setBackground(this, Brand::cream);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);
    column->addWidget(new TextLabel(texts.title, Theme::TextStyle::headline, Brand::ink));
    if (!texts.body.isEmpty())
        column->addWidget(new TextLabel(texts.body, Theme::TextStyle::body, Brand::muted));
    column->addSpacing(Theme::smallSpacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(Theme::tightSpacing);
    row->addStretch();
    row->addWidget(m_cancel);
    row->addWidget(m_action);
    // The buttons were made without a parent; joining the dialog's layout makes them its children.
    column->addLayout(row);
    // The usual width is a lower bound: long button texts can make the column need more, and the
    // dialog then widens to fit them.
    setFixedWidth(qMax(Theme::promptWidth, column->minimumSize().width()));
    ViewKit::keepHeightFitted(this);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_action, &QAbstractButton::clicked, this, &QDialog::accept);
    // The keyboard starts on the way out, and the ring shows where it is.
    setAttribute(Qt::WA_KeyboardFocusChange);
    m_cancel->setFocus();
}

namespace Confirmation {

void askDestructive(QWidget *parent, const QString &title, const QString &body, const QString &action,
                    const QString &cancel, std::function<void()> confirmed)
{
    auto *dialog = new ConfirmationDialog({title, body, action, cancel}, ActionButton::Role::destructive, parent);
    // Queued, so `confirmed` runs from the event loop after accept() has returned, and may open
    // another window. `parent` is the context: if it is destroyed first the function does not run,
    // and with a null parent no connection is made.
    QObject::connect(dialog, &QDialog::accepted, parent, std::move(confirmed), Qt::QueuedConnection);
    // open() does not block, so code after a call to askDestructive() runs before the user has
    // answered.
    dialog->open();
}

} // namespace Confirmation

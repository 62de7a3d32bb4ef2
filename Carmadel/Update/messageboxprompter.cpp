/*
 * Shows an alert as a message box that doesn't block, and passes toasts to the function given at
 * construction. ask() returns at once; the answer arrives later as an index into the alert's
 * buttons, and the box then deletes itself.
 */
#include "messageboxprompter.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

MessageBoxPrompter::MessageBoxPrompter(std::function<void(const QString &, const QString &)> showToast)
    : m_showToast(std::move(showToast))
{
}

void MessageBoxPrompter::ask(const Alert &alert, std::function<void(int button)> answered)
{
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    // The informative label guesses its format: give it rich text made from
    // the plain text, so markup in notes or tool output is shown as written.
    if (!alert.informative.isEmpty())
        box->setInformativeText(Qt::convertFromPlainText(alert.informative, Qt::WhiteSpaceNormal));
    QList<QAbstractButton *> buttons;
    // The first title gets the accept role and becomes the default button; the others get the
    // reject role.
    for (const QString &title : alert.buttons)
        buttons.append(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(buttons.constFirst()));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = std::move(answered)] {
        // If no listed button was clicked, the last one counts as the answer: with three buttons
        // that is index 2.
        const qsizetype index = buttons.indexOf(box->clickedButton());
        answered(index < 0 ? int(buttons.size()) - 1 : int(index));
    });
    box->open();
}

void MessageBoxPrompter::toast(const QString &title, const QString &body)
{
    if (m_showToast)
        m_showToast(title, body);
}

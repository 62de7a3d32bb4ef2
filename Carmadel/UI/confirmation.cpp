#include "confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace Confirmation {

void askDestructive(QWidget *parent, const QString &title, const QString &body, const QString &action,
                    const QString &cancel, std::function<void()> confirmed)
{
    auto *dialog = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, parent);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(body);
    QPushButton *yes = dialog->addButton(action, QMessageBox::DestructiveRole);
    dialog->addButton(cancel, QMessageBox::RejectRole);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(yes, &QPushButton::clicked, parent, std::move(confirmed), Qt::QueuedConnection);
    dialog->open();
}

} // namespace Confirmation

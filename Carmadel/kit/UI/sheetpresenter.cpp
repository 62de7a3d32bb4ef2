/*
 * Holds one place for an open dialog: present() fills it and the dialog's finished() empties it.
 */
#include "sheetpresenter.h"

#include <QDialog>

SheetPresenter::SheetPresenter(QObject *parent)
    : QObject(parent)
{
}

bool SheetPresenter::present(QDialog *sheet)
{
    if (m_shown) {
        sheet->deleteLater();
        return false;
    }
    m_shown = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_shown = nullptr; });
    // Queued, so m_shown is already null when a slot presents the next sheet.
    connect(sheet, &QDialog::finished, this, &SheetPresenter::dismissed, Qt::QueuedConnection);
    sheet->open();
    return true;
}

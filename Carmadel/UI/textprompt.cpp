/*
 * Builds a dialog around one text field and hands the typed text out through a signal. Both
 * buttons end in done(), by way of accept() or reject(), so that is the one place where the field
 * is read and emptied. The setters adjust the prompt after it is built.
 */
#include "textprompt.h"

#include "brand.h"
#include "textlabel.h"
#include "theme.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TextPrompt::TextPrompt(const QString &title, const QString &body, const QString &placeholder, QWidget *parent)
    : QDialog(parent)
    , m_field(new QLineEdit)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog, so it has to be created with new, and a caller must not keep its
    // pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(Theme::promptWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);
    column->addWidget(new TextLabel(title, Theme::TextStyle::headline, Brand::ink));
    if (!body.isEmpty())
        column->addWidget(new TextLabel(body, Theme::TextStyle::body, Brand::muted));
    m_field->setPlaceholderText(placeholder);
    column->addWidget(m_field);
    auto *buttons = new QDialogButtonBox;
    m_confirm = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_field->setFocus();
}

void TextPrompt::done(int result)
{
    // Copied before the field is emptied, which happens on cancelling too.
    const QString text = m_field->text();
    m_field->clear();
    // Emitted before the base class closes the dialog, so receivers run while the prompt still
    // exists.
    if (result == QDialog::Accepted)
        Q_EMIT submitted(text);
    QDialog::done(result);
}

void TextPrompt::setText(const QString &text)
{
    m_field->setText(text);
    // With everything selected, the first key typed replaces the given text.
    m_field->selectAll();
}

void TextPrompt::setSecret(bool secret)
{
    m_field->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
}

void TextPrompt::setButtonTexts(const QString &confirm, const QString &cancel)
{
    m_confirm->setText(confirm);
    m_cancel->setText(cancel);
}

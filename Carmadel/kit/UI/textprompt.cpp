/*
 * Builds a dialog around one field and brings its answers together in done(): Return and the
 * confirming button get there through accept(), the other button through reject(). The buttons
 * start without a text, so setButtonTexts() has to give them one before the prompt is shown.
 */
#include "textprompt.h"

#include "textfield.h"
#include "theme.h"
#include "viewkit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TextPrompt::TextPrompt(const QString &title, const QString &body, const QString &placeholder, QWidget *parent)
    : QDialog(parent)
    , m_field(new TextField(placeholder))
    , m_cancel(new ActionButton(QString(), ActionButton::Role::secondary))
    , m_confirm(new ActionButton(QString(), ActionButton::Role::primary))
{
    setFixedWidth(Theme::promptWidth);
    QVBoxLayout *column = ViewKit::sheetColumn(this, title, body);
    column->addWidget(m_field);
    auto *row = new QHBoxLayout;
    row->setSpacing(Theme::tightSpacing);
    row->addStretch();
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    column->addSpacing(Theme::smallSpacing);
    column->addLayout(row);
    ViewKit::keepHeightFitted(this);

    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

void TextPrompt::done(int result)
{
    // Copied first, because the field is emptied on either answer. submitted() goes out before
    // QDialog::done() closes the prompt and sends finished().
    const QString text = m_field->text();
    m_field->clear();
    if (result == QDialog::Accepted)
        Q_EMIT submitted(text);
    QDialog::done(result);
}

void TextPrompt::setText(const QString &text)
{
    m_field->setText(text);
    m_field->selectAll();
}

void TextPrompt::setSecret(bool secret)
{
    m_field->setSecret(secret);
}

void TextPrompt::setButtonTexts(const QString &confirm, const QString &cancel, ActionButton::Role confirmRole)
{
    // The texts come before the width, which is measured from them: a least width of 410 gives
    // 410, one of 300 gives promptWidth, 380.
    m_confirm->setText(confirm);
    m_confirm->setRole(confirmRole);
    m_cancel->setText(cancel);
    // Wider than the prompt when a language's answers need it.
    setFixedWidth(qMax(Theme::promptWidth, layout()->minimumSize().width()));
}

/*
 * Builds the modal dialog in which a parent registers, and keeps it in step with its view model.
 * Typing goes straight from each edit into a string of the model, clicks call the model's slots,
 * and the model's changed signal runs refresh(), which reads the state back and redraws. Two
 * stacked pages share the one model: the form, and the page that waits for verification. Both must
 * be built before refresh() first runs, because it touches widgets of either page.
 */
#include "registersheet.h"

#include "screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/brand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// Binds one way: the typed text goes into `into`, but a later change of that string does not reach
// the edit. The string is held by reference and must outlive any typing; here the strings belong
// to the sheet's own model. The plain assignment emits nothing, so typing alone does not run
// refresh().
QLineEdit *field(const char *placeholder, QString &into)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(text(placeholder));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [&into](const QString &value) { into = value; });
    return edit;
}

} // namespace

RegisterSheet::RegisterSheet(ParentConsole &console, Scheduler &scheduler, QWidget *parent)
    : QDialog(parent)
    , m_model(console, scheduler)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // With the width fixed, adjustSize() in refresh() can change only the height.
    setFixedWidth(440);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new TextLabel(text("register.title"), Theme::TextStyle::title, Brand::ink));
    m_pages = new QStackedWidget;
    // The order fixes the page numbers that waiting() and refresh() rely on: the form is 0, the
    // waiting page 1.
    m_pages->addWidget(buildForm());
    m_pages->addWidget(buildWaiting());
    column->addWidget(m_pages);

    connect(&m_model, &RegisterViewModel::changed, this, &RegisterSheet::refresh);
    connect(&m_model, &RegisterViewModel::dismissRequested, this, &QDialog::accept);
    refresh();
}

QWidget *RegisterSheet::buildForm()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TextLabel(text("register.subtitle"), Theme::TextStyle::footnote, Brand::muted));
    column->addWidget(field("register.family", m_model.familyName));
    column->addWidget(field("register.name", m_model.displayName));
    column->addWidget(field("register.email", m_model.email));

    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(6);
    m_password = field("register.password", m_model.password);
    m_eye = ViewKit::iconButton(QStringLiteral("eye"), 16, Brand::muted);
    passwordRow->addWidget(m_password);
    passwordRow->addWidget(m_eye);
    column->addLayout(passwordRow);
    QLineEdit *confirm = field("register.confirm", m_model.confirmPassword);
    confirm->setEchoMode(QLineEdit::Password);
    column->addWidget(confirm);

    m_error = new TextLabel(QString(), Theme::TextStyle::footnote, Brand::coral);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(text("common.cancel"));
    // A push button in a dialog is auto-default unless told otherwise, and would take Return from
    // the submit button once focused.
    cancel->setAutoDefault(false);
    m_progress = new QProgressBar;
    // A minimum and maximum of 0 make Qt draw a busy bar instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumSize(60, 6);
    m_submit = ViewKit::prominentButton(text("register.button"), Brand::green);
    // Return presses it.
    m_submit->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_progress);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    connect(m_eye, &QToolButton::clicked, &m_model, &RegisterViewModel::toggleShowPassword);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, &m_model, &RegisterViewModel::submit);
    return page;
}

QWidget *RegisterSheet::buildWaiting()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_verify = new TextLabel(QString(), Theme::TextStyle::body, Brand::muted);
    column->addWidget(m_verify);
    m_info = new TextLabel(QString(), Theme::TextStyle::footnote, Brand::green);
    column->addWidget(m_info);

    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(text("common.close"));
    close->setAutoDefault(false);
    m_resend = ViewKit::prominentButton({}, Brand::green);
    buttons->addWidget(close);
    buttons->addStretch();
    buttons->addWidget(m_resend);
    column->addLayout(buttons);
    column->addStretch();

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_resend, &QPushButton::clicked, &m_model, &RegisterViewModel::resend);
    return page;
}

bool RegisterSheet::waiting() const
{
    return m_pages->currentIndex() == 1;
}

void RegisterSheet::refresh()
{
    const bool pending = m_model.verificationPending();
    m_pages->setCurrentIndex(pending ? 1 : 0);
    // The eye governs this edit alone; the confirmation stays masked.
    m_password->setEchoMode(m_model.showPassword() ? QLineEdit::Normal : QLineEdit::Password);
    ViewKit::setIcon(m_eye, m_model.showPassword() ? QStringLiteral("eye.slash") : QStringLiteral("eye"), 16,
                     Brand::muted);
    // One message serves both pages: it goes to m_info while verification is pending and to
    // m_error otherwise, and the other label is hidden. With no message the chosen line is emptied
    // and hidden too. m_info turns coral for a failure and green otherwise, while m_error keeps
    // its coral from buildForm().
    const QString message = m_model.error().value_or(QString());
    QLabel *line = pending ? m_info : m_error;
    line->setText(message);
    ViewKit::setColor(m_info, m_model.errorIsFailure() ? Brand::coral : Brand::green);
    line->setVisible(m_model.error().has_value());
    (pending ? m_error : m_info)->hide();
    m_progress->setVisible(m_model.loading());
    m_submit->setEnabled(m_model.submitEnabled());
    m_submit->setDefault(!pending);
    m_verify->setText(m_model.verifyText());
    m_resend->setText(m_model.resendLabel());
    m_resend->setEnabled(m_model.resendEnabled());
    adjustSize();
}

// accept() and reject() both end here, so the model's dismissal, Cancel, Close and Escape share
// this one place.
void RegisterSheet::done(int result)
{
    // However it closes, the cool-down stops.
    m_model.stop();
    QDialog::done(result);
}

/*
 * Lays registration out as a two-page dialog over a model it owns: buttons pass their clicks to
 * the model, and the model's change signal makes the sheet reread what it shows. Both pages are
 * built before the first refresh, because refreshing touches widgets of both. The model decides
 * when the form gives way to the waiting page, and a successful sign-in comes back as a dismiss
 * request that accepts the dialog. Accepting and rejecting both end in the done override, which
 * halts the resend countdown.
 */
#include "registersheet.h"

#include "UI/screentext.h"
#include "UI/sheetparts.h"

#include "UI/busyindicator.h"
#include "UI/iconbutton.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/brand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using ScreenText::text;

RegisterSheet::RegisterSheet(ParentConsole &console, Scheduler &scheduler, QWidget *parent)
    : QDialog(parent)
    , m_model(console, scheduler)
{
    QVBoxLayout *column = SheetParts::column(this, Theme::sheetWidth);
    ViewKit::keepHeightFitted(this);
    column->addWidget(new TextLabel(text("register.title"), Theme::TextStyle::title, Brand::ink));
    ViewKit::nameSheet(this, text("register.title"));
    m_pages = new QStackedWidget;
    // The order of these two calls fixes the page numbers: 0 is the form and 1 the waiting page,
    // which refresh() and waiting() rely on.
    m_pages->addWidget(buildForm());
    m_pages->addWidget(buildWaiting());
    column->addWidget(m_pages);

    connect(&m_model, &RegisterViewModel::changed, this, &RegisterSheet::refresh);
    connect(&m_model, &RegisterViewModel::dismissRequested, this, &QDialog::accept);
    // The builders leave the echo mode, enabled states and several texts open, so this first call
    // fills them in without waiting for a signal.
    refresh();
}

// Builds page 0. The fields are handed the model's own strings, which submit() reads, so nothing
// here copies the input over when the button is pressed.
QWidget *RegisterSheet::buildForm()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::spacing);
    column->addWidget(new TextLabel(text("register.subtitle"), Theme::TextStyle::footnote, Brand::muted));
    column->addWidget(new BoundField(text("register.family"), m_model.familyName));
    column->addWidget(new BoundField(text("register.name"), m_model.displayName));
    column->addWidget(new BoundField(text("register.email"), m_model.email));

    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(Theme::smallSpacing);
    m_password = new BoundField(text("register.password"), m_model.password);
    m_eye = ViewKit::iconButton(QStringLiteral("eye"), Theme::iconSize, Brand::muted);
    passwordRow->addWidget(m_password);
    passwordRow->addWidget(m_eye);
    column->addLayout(passwordRow);
    auto *confirm = new BoundField(text("register.confirm"), m_model.confirmPassword);
    // This field stays masked; the eye button changes only the echo mode of the first password
    // field.
    confirm->setEchoMode(QLineEdit::Password);
    column->addWidget(confirm);

    // Two lines are kept for a message from the start, so that the first
    // one neither grows the sheet nor moves its fields.
    m_error = new TextLabel(QString(), Theme::TextStyle::footnote, Brand::coral);
    m_error->setMinimumHeight(2 * m_error->fontMetrics().lineSpacing());
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    ActionButton *cancel = SheetParts::plainButton(text("common.cancel"));
    m_progress = new BusyIndicator;
    m_submit = SheetParts::mainButton(text("register.button"));
    // Return presses it (the form's page is hidden while a code is awaited).
    ViewKit::pressOnReturn(this, m_submit);
    ViewKit::focusFirstField(this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_progress);
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    connect(m_eye, &QAbstractButton::clicked, &m_model, &RegisterViewModel::toggleShowPassword);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QAbstractButton::clicked, &m_model, &RegisterViewModel::submit);
    return page;
}

QWidget *RegisterSheet::buildWaiting()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::spacing);
    m_verify = new TextLabel(QString(), Theme::TextStyle::body, Brand::muted);
    column->addWidget(m_verify);
    m_info = new TextLabel(QString(), Theme::TextStyle::footnote, Brand::green);
    column->addWidget(m_info);

    auto *buttons = new QHBoxLayout;
    ActionButton *close = SheetParts::plainButton(text("common.close"));
    // It starts without a label because refresh() supplies one, either the plain text or the one
    // with the remaining count.
    m_resend = SheetParts::mainButton({});
    buttons->addWidget(close);
    buttons->addStretch();
    buttons->addWidget(m_resend);
    column->addLayout(buttons);
    column->addStretch();

    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_resend, &QAbstractButton::clicked, &m_model, &RegisterViewModel::resend);
    return page;
}

bool RegisterSheet::waiting() const
{
    return m_pages->currentIndex() == 1;
}

// Rereads the whole state instead of tracking what changed, so one signal can serve every kind of
// change.
void RegisterSheet::refresh()
{
    const bool pending = m_model.verificationPending();
    m_pages->setCurrentIndex(pending ? 1 : 0);
    m_password->setEchoMode(m_model.showPassword() ? QLineEdit::Normal : QLineEdit::Password);
    ViewKit::setRevealButton(m_eye, m_model.showPassword(), Theme::iconSize);
    const QString message = m_model.error().value_or(QString());
    // The model has one message slot for both pages, so the pending flag picks the label. On a
    // refused form it is false: m_error gets the text and m_info is hidden. After a resend it is
    // true: m_error is emptied and m_info shows the reply.
    m_error->setText(pending ? QString() : message);
    m_info->setText(message);
    ViewKit::setColor(m_info, m_model.errorIsFailure() ? Brand::coral : Brand::green);
    m_info->setVisible(pending && m_model.error().has_value());
    m_progress->setVisible(m_model.loading());
    m_submit->setEnabled(m_model.submitEnabled());
    m_verify->setText(m_model.verifyText());
    m_resend->setText(m_model.resendLabel());
    m_resend->setEnabled(m_model.resendEnabled());
}

void RegisterSheet::done(int result)
{
    // However it closes, the cool-down stops.
    m_model.stop();
    QDialog::done(result);
}

/*
 * Builds the sign-in page once and then redraws it in place from its model. Typed text and clicks
 * go to the model, which calls the console or the app; their change signals come back through the
 * model's changed signal to refresh(), which sets every state that depends on them. The banner
 * takes a shorter way, straight from the console to refreshBanner(). The registration sheet
 * follows a flag in the model: refresh() opens the sheet when the flag is up, and the closing
 * sheet takes the flag down.
 */
#include "loginview.h"

#include "Ports/parentconsole.h"
#include "UI/actionbutton.h"
#include "UI/iconbutton.h"
#include "UI/linkbutton.h"
#include "UI/screentext.h"
#include "UI/textfield.h"
#include "UI/viewkit.h"
#include "registersheet.h"

#include "UI/brand.h"
#include "UI/busyindicator.h"
#include "UI/card.h"
#include "UI/mascot.h"
#include "UI/textlabel.h"
#include "UI/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using ScreenText::text;

LoginView::LoginView(ParentConsole &console, ConsoleApp &app, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_scheduler(scheduler)
    , m_model(console, app)
{
    QVBoxLayout *column = ViewKit::scrollColumn(this, Theme::screenMargin, Theme::screenSpacing);
    // This stretch and the one after the bottom button share the spare height, which keeps the
    // content in the vertical middle.
    column->addStretch();
    column->addWidget(new Mascot(84), 0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(Theme::smallSpacing);
    QLabel *title = new TextLabel(text("login.title"), Theme::TextStyle::largeTitle, Brand::ink);
    QLabel *subtitle = new TextLabel(text("login.subtitle"), Theme::TextStyle::body, Brand::muted);
    title->setAlignment(Qt::AlignCenter);
    subtitle->setAlignment(Qt::AlignCenter);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    column->addLayout(titles);

    auto *card = new Card(buildForm(), Theme::cardPadding);
    card->setMaximumWidth(380);
    column->addLayout(ViewKit::centredRow(card));

    m_bottom = new QPushButton;
    m_bottom->setAutoDefault(false);
    column->addWidget(m_bottom, 0, Qt::AlignHCenter);
    column->addStretch();

    // Both ways out replace this screen: they run once the click has returned.
    connect(
        m_bottom, &QPushButton::clicked, this,
        [this] {
            // The model is asked when the queued slot runs, not when the button was drawn, so the
            // action fits the state of that moment.
            if (m_model.bottomButton() == LoginViewModel::BottomButton::back)
                m_model.back();
            else
                m_model.leaveAsChildComputer();
        },
        Qt::QueuedConnection);
    connect(&m_model, &LoginViewModel::changed, this, &LoginView::refresh);
    connect(&console, &ParentConsole::bannerChanged, this, &LoginView::refreshBanner);
    // The signals report later changes only, so the first state is drawn by hand.
    refresh();
    refreshBanner();
}

// Fills the member pointers that refresh() and refreshBanner() dereference, so it has to run
// before the constructor's first refresh. The busy indicator sits beside m_form in the holder, not
// inside it, so disabling the form leaves the indicator enabled.
QWidget *LoginView::buildForm()
{
    auto *holder = new QWidget;
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::spacing);

    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, Theme::titleLineSpacing, 0, 0);
    form->setSpacing(Theme::tightSpacing);

    m_email = new TextField(text("login.email"));
    form->addWidget(m_email);

    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(Theme::smallSpacing);
    m_password = new TextField(text("login.password"));
    m_eye = ViewKit::iconButton(QStringLiteral("eye"), Theme::smallIconSize, Brand::muted);
    passwordRow->addWidget(m_password);
    passwordRow->addWidget(m_eye);
    form->addLayout(passwordRow);

    // The only place sign-in errors show, by the fields they are about. Two
    // lines are kept for it from the start, so that a message moves nothing;
    // a longer one gets every line it needs.
    m_banner = new TextLabel({}, Theme::TextStyle::footnote, Brand::coral);
    // A minimum, not a fixed height: with a line spacing of 16 the label starts at 32 and can
    // still grow for a third line.
    m_banner->setMinimumHeight(2 * m_banner->fontMetrics().lineSpacing());
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addWidget(m_banner);

    auto *buttons = new QHBoxLayout;
    m_forgot = ViewKit::linkButton(text("login.forgot"), Theme::TextStyle::footnote, Brand::muted);
    m_signIn = new ActionButton(text("login.button"), ActionButton::Role::primary);
    ViewKit::setIcon(m_signIn, QStringLiteral("person.crop.circle"), Theme::smallIconSize, Qt::white);
    buttons->addWidget(m_forgot);
    buttons->addStretch();
    buttons->addWidget(m_signIn);
    form->addLayout(buttons);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    ViewKit::setColor(divider, Brand::line);
    form->addSpacing(Theme::titleLineSpacing);
    form->addWidget(divider);
    form->addSpacing(Theme::titleLineSpacing);

    m_create = ViewKit::linkButton(text("login.create"), Theme::TextStyle::bodyStrong, Brand::green);
    form->addWidget(m_create, 0, Qt::AlignHCenter);
    stack->addWidget(m_form);

    m_progress = new BusyIndicator;
    stack->addWidget(m_progress, 0, Qt::AlignHCenter);

    // Return in a field signs in as the button does, while it may.
    ViewKit::pressOnReturn(this, m_signIn);
    ViewKit::focusFirstField(this);
    // Text flows one way, from the fields to the model. refresh() never writes it back, so typing
    // cannot loop and the cursor stays where it is.
    connect(m_email, &QLineEdit::textChanged, &m_model, &LoginViewModel::setEmail);
    connect(m_password, &QLineEdit::textChanged, &m_model, &LoginViewModel::setPassword);
    connect(m_eye, &QAbstractButton::clicked, &m_model, &LoginViewModel::toggleShowPassword);
    connect(m_forgot, &QAbstractButton::clicked, &m_model, &LoginViewModel::requestPasswordReset);
    // Connected before the model's signIn: Qt runs the slots of a signal in the order they were
    // connected, so m_retry is set before the request starts.
    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_retry = m_password; });
    connect(m_forgot, &QAbstractButton::clicked, this, [this] { m_retry = m_email; });
    connect(m_signIn, &QAbstractButton::clicked, &m_model, &LoginViewModel::signIn);
    connect(m_create, &QAbstractButton::clicked, this, [this] { m_model.setShowRegister(true); });
    return holder;
}

// Runs on every change of the model, each keystroke included, so it must be harmless to repeat.
// While the parent types the form is already enabled, and the focus is left alone.
void LoginView::refresh()
{
    const bool enabled = m_model.formEnabled();
    // The form was inert while a request ran, and the keyboard left it: it
    // goes back to the field the parent will type in next, its text
    // selected (the password after a refused sign-in).
    const bool back = enabled && !m_form->isEnabled();
    // Has to come after the comparison above, which needs the form's old state; once this line has
    // run the two values agree and the return of the keyboard would go unnoticed.
    m_form->setEnabled(enabled);
    // m_retry is null until sign-in or reset has been clicked, so a busy spell before that does
    // not pull the focus into a field.
    if (back && m_retry) {
        m_retry->setFocus(Qt::OtherFocusReason);
        m_retry->selectAll();
    }
    m_progress->setVisible(!enabled);
    // Stricter than the form's own state: the button also waits for both fields, so it can be
    // disabled inside an enabled form.
    m_signIn->setEnabled(m_model.signInEnabled());
    m_password->setEchoMode(m_model.showPassword() ? QLineEdit::Normal : QLineEdit::Password);
    ViewKit::setRevealButton(m_eye, m_model.showPassword(), Theme::smallIconSize);

    if (m_model.bottomButton() == LoginViewModel::BottomButton::back) {
        m_bottom->setText(MacText::t(m_model.backLabelKey()));
        m_bottom->setFlat(false);
        ViewKit::setIcon(m_bottom, QStringLiteral("chevron.left"), 14, Brand::ink);
        ViewKit::setColor(m_bottom, Brand::ink);
    } else {
        m_bottom->setText(text("login.not_parent"));
        m_bottom->setFlat(true);
        m_bottom->setIcon({});
        ViewKit::setColor(m_bottom, Brand::muted);
    }
    // The flag stays up as long as the sheet is open and refresh() may run many times meanwhile;
    // the check on m_sheet prevents a second sheet. The QPointer turns null by itself when the
    // sheet is deleted, which makes room for the next one.
    if (m_model.showRegister() && !m_sheet)
        presentRegister();
}

void LoginView::refreshBanner()
{
    // No banner means an empty text, not a hidden label, so the space kept for it remains.
    m_banner->setText(m_console.banner().value_or(QString()));
}

void LoginView::presentRegister()
{
    m_sheet = new RegisterSheet(m_console, m_scheduler, this);
    // The flag drops once the sheet has finished closing.
    connect(
        m_sheet, &QDialog::finished, this, [this] { m_model.setShowRegister(false); }, Qt::QueuedConnection);
    // Returns at once instead of waiting for the sheet; its end arrives through the finished
    // signal connected above.
    m_sheet->open();
}

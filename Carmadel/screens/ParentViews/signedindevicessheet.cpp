/*
 * Lists the account's sessions in a dialog and signs out one of them or all the others. Both ways
 * lead through confirm(), and the model's revoke() is called only from the callbacks handed to its
 * questions. If the model then names a reauthTarget, refresh() opens a password prompt, whose
 * answer goes to the model to continue or, when dismissed, to cancel. m_prompting holds that to
 * one prompt at a time.
 */
#include "signedindevicessheet.h"

#include "UI/modelrows.h"
#include "UI/screentext.h"
#include "UI/sheetparts.h"

#include "UI/brand.h"
#include "UI/busyindicator.h"
#include "UI/confirmation.h"
#include "UI/linkbutton.h"
#include "UI/textlabel.h"
#include "UI/textprompt.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// One session: its title and detail, a sign-out button unless it is this
// computer's, and a divider under it.
class SessionRow : public ModelRow
{
    Q_OBJECT

public:
    // The row doesn't revoke anything itself: it hands its session to `signOut`, with which the
    // sheet asks first. The texts stay empty until refresh().
    SessionRow(const QPersistentModelIndex &index, SignedInSessionsModel &model,
               std::function<void(const SignedInSession &)> signOut)
        : ModelRow(index)
        , m_model(model)
        , m_title(new TextLabel(QString(), Theme::TextStyle::bodyStrong, Brand::ink))
        , m_detail(new TextLabel(QString(), Theme::TextStyle::footnote, Brand::muted))
        , m_signOut(SheetParts::textButton(text("common.sign_out"), Brand::coral))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, Theme::smallSpacing, 0, Theme::smallSpacing);
        line->setSpacing(Theme::spacing);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(Theme::smallSpacing);
        lines->addWidget(m_title);
        lines->addWidget(m_detail);
        line->addLayout(lines, 1);
        line->addWidget(m_signOut);
        column->addLayout(line);
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        ViewKit::setColor(divider, Brand::line);
        column->addWidget(divider);
        // The session is looked up at the click by the row of that moment, so a list that has
        // changed since the row was built still gives the right one.
        connect(m_signOut, &QAbstractButton::clicked, this,
                [this, signOut = std::move(signOut)] { signOut(m_model.sessions().at(row())); });
    }

    void refresh() override
    {
        const SignedInSession &session = m_model.sessions().at(row());
        m_title->setText(session.title());
        m_detail->setText(m_model.detail(session));
        // The session of this computer gets no button of its own.
        m_signOut->setVisible(!session.isCurrent);
        // While the model is busy, no second sign-out can be started from a row.
        m_signOut->setEnabled(!m_model.busy());
    }

private:
    SignedInSessionsModel &m_model;
    TextLabel *m_title;
    TextLabel *m_detail;
    LinkButton *m_signOut;
};

} // namespace

SignedInDevicesSheet::SignedInDevicesSheet(ParentConsole &console, QWidget *parent)
    : QDialog(parent)
    , m_model(console)
{
    QVBoxLayout *column = SheetParts::column(this, Theme::sheetWidth);
    setFixedHeight(Theme::listSheetHeight);
    auto *header = new QHBoxLayout;
    header->addWidget(new TextLabel(text("settings.signed_in_devices"), Theme::TextStyle::title, Brand::ink), 1);
    ViewKit::nameSheet(this, text("settings.signed_in_devices"));
    ActionButton *close = SheetParts::plainButton(text("common.close"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new TextLabel(text("sessions.hint"), Theme::TextStyle::footnote, Brand::muted));
    m_message = new TextLabel(QString(), Theme::TextStyle::body, Brand::coral);
    column->addWidget(m_message);
    m_spinner = new BusyIndicator;
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    QVBoxLayout *list = SheetParts::addScrollingColumn(column, Theme::smallSpacing);
    // Kept in a member because refresh() has to reach the rows, unlike a list that is only built
    // and left.
    m_rows = new ModelRows(
        m_model.sessionList(),
        [this](const QPersistentModelIndex &index) {
            return new SessionRow(index, m_model, [this](const SignedInSession &session) { confirm(session); });
        },
        0);
    list->addWidget(m_rows);
    m_signOutOthers = SheetParts::textButton(text("sessions.signout_others"), Brand::coral);
    list->addWidget(m_signOutOthers, 0, Qt::AlignLeft);
    list->addStretch();

    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_signOutOthers, &QAbstractButton::clicked, this, [this] { confirm(std::nullopt); });
    connect(&m_model, &SignedInSessionsModel::changed, this, &SignedInDevicesSheet::refresh);
    // Shows the starting state, then loads. The load stands after the connection to changed, so
    // that its first signal isn't missed.
    refresh();
    m_model.load();
}

void SignedInDevicesSheet::refresh()
{
    m_message->showText(m_model.message());
    m_spinner->setVisible(m_model.spinnerShown());
    // Whether a row's button is enabled hangs on the model's busy(), which isn't part of the
    // session, so the rows are refreshed on each change and not only when the list differs.
    m_rows->refreshAll();
    m_signOutOthers->setVisible(m_model.hasOthers());
    m_signOutOthers->setEnabled(!m_model.busy());
    // changed can arrive again while the prompt is open and the target is still set; without the
    // flag each signal would open one more prompt.
    if (m_model.reauthTarget() && !m_prompting)
        askPassword();
}

// A session means that one alone, no session all but this computer's. The row's session is copied
// into the optional for this call only.
void SignedInDevicesSheet::confirm(const std::optional<SignedInSession> &session)
{
    if (session) {
        // The callback keeps a copy of the id, not the session or its row: the list may have been
        // loaded again by the time the question is answered.
        Confirmation::askDestructive(this, SignedInSessionsModel::signOutQuestion(session),
                                     text("sessions.signout_body"), text("common.sign_out"), text("common.cancel"),
                                     [this, id = session->id] { m_model.revoke(id); });
    } else {
        // nullopt is passed on to revoke() to stand for the other sessions.
        Confirmation::askDestructive(this, text("sessions.signout_others_q"), text("sessions.keep_this"),
                                     text("common.sign_out"), text("common.cancel"),
                                     [this] { m_model.revoke(std::nullopt); });
    }
}

void SignedInDevicesSheet::askPassword()
{
    // Set before the prompt opens, so that a changed signal in between can't start a second one.
    m_prompting = true;
    auto *prompt = new TextPrompt(text("reauth.title"), text("reauth.message"), text("login.password"), this);
    prompt->setSecret(true);
    prompt->setButtonTexts(text("gate.continue"), text("gate.cancel"));
    // The typed password leaves the field as soon as it is used.
    connect(prompt, &TextPrompt::submitted, &m_model, &SignedInSessionsModel::continueWithPassword);
    // finished comes after either ending. The flag is cleared first, so that a later request of
    // the model can prompt again; anything but acceptance, such as closing with Escape, drops the
    // waiting sign-out.
    connect(prompt, &QDialog::finished, this, [this](int result) {
        m_prompting = false;
        if (result != QDialog::Accepted)
            m_model.cancelReauth();
    });
    // open() makes the prompt modal and returns at once, so refresh(), which runs inside the
    // model's signal, isn't held up until the password is typed.
    prompt->open();
}

#include "signedindevicessheet.moc"

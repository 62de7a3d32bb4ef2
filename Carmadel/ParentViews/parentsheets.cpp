/*
 * Four window-modal dialogs, each drawing the state of a model it owns by value. A constructor
 * builds the frame that stays, connects the model's signals and calls rebuild() once to fill the
 * changing part. After that, input goes into the model, the model emits changed(), and a queued
 * rebuild() clears the body and makes its widgets again from the model. Text held only by a body
 * widget would be lost at that point, so the fields copy it to the model as it is typed.
 */
#include "parentsheets.h"

#include "parentconsole.h"
#include "screentext.h"
#include "UI/viewkit.h"

#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/busyindicator.h"
#include "UI/confirmation.h"
#include "UI/textlabel.h"
#include "UI/textprompt.h"
#include "UI/theme.h"
#include "UI/uifont.h"
#include "texts/vietlabels.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// The sheet blocks only its parent window, and Qt deletes it once it has closed. It must therefore
// be created with new, and its pointer must not be used after closing. The column becomes the
// sheet's own layout, so widgets added to it later are owned by the sheet.
QVBoxLayout *sheetColumn(QDialog *sheet, int margin, int spacing)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    return column;
}

// Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press Cancel or
// Close. Turning that off leaves Enter to the button a sheet marks as its default.
QPushButton *plainButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setAutoDefault(false);
    return button;
}

// The handler keeps `into` by reference, so the string must outlive the field; the callers pass
// members of the sheet's own model. Writing to the plain string emits nothing, so typing does not
// start a rebuild that would replace the field under the cursor.
QLineEdit *secureField(const QString &placeholder, QString &into)
{
    // Shows what the form holds: what was typed, or nothing once it was used.
    auto *edit = new QLineEdit(into);
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(placeholder);
    // The field is also the context object: the connection ends with it, and a field that a
    // rebuild has deleted can no longer write to the string.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [&into](const QString &value) { into = value; });
    return edit;
}

} // namespace

// Add device

AddDeviceSheet::AddDeviceSheet(ParentConsole &console, QWidget *parent)
    : QDialog(parent)
    , m_model(console)
{
    QVBoxLayout *column = sheetColumn(this, 24, 14);
    // Only the width is fixed, because the choice page and the code page differ in height.
    setFixedWidth(460);
    ViewKit::keepHeightFitted(this);
    column->addWidget(new TextLabel(text("add.title"), Theme::TextStyle::title, Brand::ink));
    m_body = new QVBoxLayout;
    m_body->setSpacing(14);
    column->addLayout(m_body);
    // Closing from inside the model's own signal works because Qt deletes a closed widget through
    // deleteLater(): the model, a member of this sheet, still exists when the signal returns.
    connect(&m_model, &AddDeviceModel::closeRequested, this, &QDialog::accept);
    // Queued because changed() may come from a click on a button inside m_body. The rebuild then
    // runs after the click has been handled, not while the button it removes is still emitting.
    connect(&m_model, &AddDeviceModel::changed, this, &AddDeviceSheet::rebuild, Qt::QueuedConnection);
    rebuild();
}

// Builds one large choice row and leaves the click to the caller. The text lines take the stretch,
// which pushes the chevron to the right edge whatever the length of the title.
QAbstractButton *AddDeviceSheet::option(const QString &symbol, const QString &title, const QString &subtitle)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::spacing);
    auto *icon = CmIcon::fromSymbol(symbol, 24);
    icon->setColor(Brand::green);
    row->addWidget(icon);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    lines->addWidget(new TextLabel(title, Theme::TextStyle::headline, Brand::ink));
    lines->addWidget(new TextLabel(subtitle, Theme::TextStyle::footnote, Brand::muted));
    row->addLayout(lines, 1);
    auto *chevron = CmIcon::fromSymbol(QStringLiteral("chevron.right"), Theme::iconSize);
    chevron->setColor(Brand::muted);
    row->addWidget(chevron);
    return new CardButton(content, Theme::rowPadding);
}

// Shows one of two pages, chosen by pairing(). The buttons do not switch pages themselves: they
// call the model, and the page changes when changed() leads back here.
void AddDeviceSheet::rebuild()
{
    ViewKit::clear(m_body);
    auto *buttons = new QHBoxLayout;
    // Both pages need Cancel, but each places it in its own row: alone at the right on the choice
    // page, just before Add on the code page.
    auto *cancel = plainButton(text("gate.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!m_model.pairing()) {
        QAbstractButton *child
            = option(QStringLiteral("figure.child"), text("add.child_device"), text("add.child_device_sub"));
        QAbstractButton *self
            = option(QStringLiteral("laptopcomputer"), text("add.this_device"), text("add.this_device_sub"));
        connect(child, &QAbstractButton::clicked, &m_model, &AddDeviceModel::choosePairing);
        connect(self, &QAbstractButton::clicked, &m_model, &AddDeviceModel::chooseThisDevice);
        m_body->addWidget(child);
        m_body->addWidget(self);
        buttons->addStretch();
        buttons->addWidget(cancel);
    } else {
        m_body->addWidget(new TextLabel(text("add.code_hint"), Theme::TextStyle::body, Brand::muted));
        // Starting from the model's text keeps a typed code when the page is rebuilt, for example
        // to show an error.
        auto *code = new QLineEdit(m_model.code);
        code->setPlaceholderText(text("add.code_placeholder"));
        QFont mono = UiFont::font(18);
        mono.setStyleHint(QFont::Monospace);
        mono.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
        // The placeholder is a sentence, cut in the wide monospaced face in
        // some languages: the field takes that face once a code is typed.
        const auto codeFace = [code, mono] { code->setFont(code->text().isEmpty() ? UiFont::font(18) : mono); };
        // Run once by hand, since the text given to the constructor came before the connection
        // below. A code kept from before, say "12", starts monospaced, while an empty field starts
        // in the UI font.
        codeFace();
        connect(code, &QLineEdit::textChanged, code, codeFace);
        auto *name = new QLineEdit(m_model.name);
        name->setPlaceholderText(text("add.name_placeholder"));
        m_body->addWidget(code);
        m_body->addWidget(name);
        if (const auto error = m_model.error())
            m_body->addWidget(new TextLabel(*error, Theme::TextStyle::footnote, Brand::coral));
        auto *back = plainButton(text("gate.back"));
        auto *add = ViewKit::prominentButton(m_model.addLabel(), Brand::green);
        // Enter in either field presses Add, as long as it is enabled.
        add->setDefault(true);
        add->setEnabled(m_model.addEnabled());
        // Changes the button in place instead of rebuilding, so the field keeps its cursor while
        // the user types. The code must be stored first, because addEnabled() is asked right after
        // it.
        connect(code, &QLineEdit::textChanged, add, [this, add](const QString &value) {
            m_model.code = value;
            add->setEnabled(m_model.addEnabled());
        });
        connect(name, &QLineEdit::textChanged, this, [this](const QString &value) { m_model.name = value; });
        connect(back, &QPushButton::clicked, &m_model, &AddDeviceModel::back);
        connect(add, &QPushButton::clicked, &m_model, &AddDeviceModel::add);
        buttons->addWidget(back);
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(add);
        // The rebuild made a new field, so focus has to be set again for typing to go on.
        code->setFocus();
    }
    m_body->addLayout(buttons);
}

// Signed-in devices

SignedInDevicesSheet::SignedInDevicesSheet(ParentConsole &console, QWidget *parent)
    : QDialog(parent)
    , m_model(console)
{
    QVBoxLayout *column = sheetColumn(this, 20, 12);
    setFixedSize(460, 420);
    auto *header = new QHBoxLayout;
    header->addWidget(new TextLabel(text("settings.signed_in_devices"), Theme::TextStyle::title, Brand::ink));
    header->addStretch();
    auto *close = plainButton(text("common.close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new TextLabel(text("sessions.hint"), Theme::TextStyle::footnote, Brand::muted));
    // The message label and the scroll area outlive every rebuild; only the contents of m_rows are
    // replaced, so the header and the hint stay put.
    m_message = new TextLabel(QString(), Theme::TextStyle::body, Brand::coral);
    column->addWidget(m_message);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    ViewKit::passFocusToPage(scroll);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    connect(&m_model, &SignedInSessionsModel::changed, this, &SignedInDevicesSheet::rebuild, Qt::QueuedConnection);
    rebuild();
    // Comes last, when changed() is connected and the first rebuild has drawn the state before
    // loading. Whatever load() reports leads to a further rebuild.
    m_model.load();
}

// Draws the whole list from the model, then checks whether the model is waiting for the password.
// That makes this the one place from which the prompt is opened.
void SignedInDevicesSheet::rebuild()
{
    m_message->setText(m_model.message().value_or(QString()));
    // Without a message the label is hidden, not just emptied, so it takes no space above the
    // list.
    m_message->setVisible(m_model.message().has_value());
    ViewKit::clear(m_rows);
    if (m_model.spinnerShown())
        m_rows->addWidget(new BusyIndicator);
    for (const SignedInSession &session : m_model.sessions()) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(10);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(new TextLabel(session.title(), Theme::TextStyle::bodyStrong, Brand::ink));
        lines->addWidget(new TextLabel(m_model.detail(session), Theme::TextStyle::footnote, Brand::muted));
        row->addLayout(lines, 1);
        // The current session gets no sign-out link, so this sheet cannot end the session it runs
        // in from a row.
        if (!session.isCurrent) {
            auto *signOut = ViewKit::linkButton(text("common.sign_out"), 13, QFont::Normal, Brand::coral);
            signOut->setEnabled(!m_model.busy());
            // The session is captured by value: the loop's reference does not last until the
            // click, and the model's list may have changed by then.
            connect(signOut, &QPushButton::clicked, this, [this, session] { confirm(session); });
            row->addWidget(signOut);
        }
        m_rows->addLayout(row);
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        m_rows->addWidget(line);
    }
    if (m_model.hasOthers()) {
        auto *all = ViewKit::linkButton(text("sessions.signout_others"), 13, QFont::Normal, Brand::coral);
        all->setEnabled(!m_model.busy());
        // An empty optional stands for all the other sessions, both in confirm() and in revoke().
        connect(all, &QPushButton::clicked, this, [this] { confirm(std::nullopt); });
        m_rows->addWidget(all, 0, Qt::AlignLeft);
    }
    m_rows->addStretch();
    // The model may emit changed() several times while it still has a reauth target. Without
    // m_prompting, each of those rebuilds would open another password prompt on top of the first.
    if (m_model.reauthTarget() && !m_prompting)
        askPassword();
}

// Asks before anything is revoked; the model is called only from the confirmation's callback. With
// a session the question is about that one, without it about all the others.
void SignedInDevicesSheet::confirm(const std::optional<SignedInSession> &session)
{
    if (session) {
        // Only the id is copied into the callback. The parameter is a temporary optional made for
        // this call, so a callback that runs later must not refer to it.
        Confirmation::askDestructive(this, SignedInSessionsModel::signOutQuestion(session),
                                     text("sessions.signout_body"), text("common.sign_out"), text("common.cancel"),
                                     [this, id = session->id] { m_model.revoke(id); });
    } else {
        Confirmation::askDestructive(this, text("sessions.signout_others_q"), text("sessions.keep_this"),
                                     text("common.sign_out"), text("common.cancel"),
                                     [this] { m_model.revoke(std::nullopt); });
    }
}

// Sets the flag before the prompt opens, so that a rebuild arriving meanwhile does not ask twice.
// The result comes back through signals, as open() returns at once.
void SignedInDevicesSheet::askPassword()
{
    m_prompting = true;
    auto *prompt = new TextPrompt(text("reauth.title"), text("reauth.message"), text("login.password"), this);
    prompt->setSecret(true);
    prompt->setButtonTexts(text("gate.continue"), text("gate.cancel"));
    // The typed password leaves the field as soon as it is used.
    connect(prompt, &TextPrompt::submitted, &m_model, &SignedInSessionsModel::continueWithPassword);
    // Clearing the flag on every outcome lets a later reauth target, such as after a wrong
    // password, bring up a new prompt. Any result but Accepted also tells the model to give up the
    // pending request.
    connect(prompt, &QDialog::finished, this, [this](int result) {
        m_prompting = false;
        if (result != QDialog::Accepted)
            m_model.cancelReauth();
    });
    prompt->open();
}

// Parent PIN

UserPinSheet::UserPinSheet(ParentConsole &console, const std::optional<QString> &hint, bool gate, QWidget *parent)
    : QDialog(parent)
    , m_model(console, gate)
    , m_hint(hint)
{
    QVBoxLayout *column = sheetColumn(this, 22, 12);
    setFixedWidth(400);
    ViewKit::keepHeightFitted(this);
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    column->addLayout(m_body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = plainButton(text("common.close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The main button sits outside m_body and survives rebuilds, so it is connected once. It has
    // no title here because rebuild() sets it for the current mode.
    m_main = ViewKit::prominentButton({}, Brand::green);
    connect(m_main, &QPushButton::clicked, &m_model, &UserPinModel::save);
    buttons->addWidget(close);
    buttons->addWidget(m_main);
    column->addLayout(buttons);

    connect(&m_model, &UserPinModel::closeRequested, this, &QDialog::accept);
    // Passes the model's signal straight on, so users of the sheet need not reach into its model.
    connect(&m_model, &UserPinModel::verified, this, &UserPinSheet::verified);
    connect(&m_model, &UserPinModel::changed, this, &UserPinSheet::rebuild, Qt::QueuedConnection);
    rebuild();
    // Started only after the connections are made, so no signal from the model is missed.
    m_model.start();
}

// The model decides which fields appear, and each is bound to one of its strings. With "12" in
// newPin, a rebuild that adds an error shows a new field already holding "12"; a string the model
// has emptied gives an empty field.
void UserPinSheet::rebuild()
{
    ViewKit::clear(m_body);
    m_body->addWidget(new TextLabel(m_model.title(), Theme::TextStyle::title, Brand::ink));
    if (m_hint)
        m_body->addWidget(new TextLabel(*m_hint, Theme::TextStyle::footnote, Brand::muted));
    // Fields appear only once the status is known. While it is loading there is a spinner, and if
    // neither holds, only the title, the hint and an error, if there is one, are shown.
    if (m_model.loading()) {
        m_body->addWidget(new TextLabel(text("pin.checking"), Theme::TextStyle::footnote, Brand::muted));
        m_body->addWidget(new BusyIndicator);
    } else if (m_model.statusKnown()) {
        using Mode = UserPinModel::Mode;
        const Mode mode = m_model.mode();
        if (m_model.showsCurrentPin())
            m_body->addWidget(secureField(text("pin.current"), m_model.currentPin));
        if (m_model.showsPassword())
            m_body->addWidget(secureField(mode == Mode::create ? u"* "_qs + text("pin.password_to_create")
                                                               : text("pin.account_password"),
                                          m_model.accountPassword));
        if (m_model.showsNewPin()) {
            m_body->addWidget(secureField(text(mode == Mode::create ? "pin.create" : "pin.new"), m_model.newPin));
            m_body->addWidget(secureField(text("pin.repeat"), m_model.confirmPin));
        }
        // No label means no link. A click only toggles the model, and the other set of fields
        // comes with the next rebuild.
        if (const auto link = m_model.linkLabel()) {
            auto *button = ViewKit::linkButton(*link, 12, QFont::Normal, Brand::green);
            connect(button, &QPushButton::clicked, &m_model, &UserPinModel::toggleReset);
            m_body->addWidget(button, 0, Qt::AlignLeft);
        }
    }
    if (const auto error = m_model.error())
        m_body->addWidget(new TextLabel(*error, Theme::TextStyle::footnote, Brand::coral));
    m_main->setText(m_model.mainLabel());
    m_main->setEnabled(m_model.mainEnabled());
}

// Accept, reject and the window's close button all end in done(), so the model hears of every way
// of closing. It is told first, before QDialog::done() hides the sheet and emits finished().
void UserPinSheet::done(int result)
{
    m_model.closed();
    QDialog::done(result);
}

// Schedule editor

ScheduleEditorSheet::ScheduleEditorSheet(ParentConsole &console, const FamilyDevice &device, QWidget *parent)
    : QDialog(parent)
    , m_model(console, device)
{
    QVBoxLayout *column = sheetColumn(this, 24, 14);
    setFixedSize(620, 520);
    column->addWidget(new TextLabel(m_model.title(), Theme::TextStyle::title, Brand::ink));
    column->addWidget(new TextLabel(text("schedule.hint"), Theme::TextStyle::body, Brand::muted));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    ViewKit::passFocusToPage(scroll);
    scroll->setMinimumHeight(220);
    auto *list = new QWidget;
    m_body = new QVBoxLayout(list);
    m_body->setSpacing(10);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    auto *add = plainButton(text("schedule.add"));
    ViewKit::setIcon(add, QStringLiteral("plus"), 18, Brand::ink);
    auto *cancel = plainButton(text("common.cancel"));
    // Save stays outside the scrolled list and gets its label from the model below.
    auto *save = ViewKit::prominentButton({}, Brand::green);
    save->setDefault(true);
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(add, &QPushButton::clicked, &m_model, &ScheduleEditorModel::addRule);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, &m_model, &ScheduleEditorModel::save);
    connect(&m_model, &ScheduleEditorModel::closeRequested, this, &QDialog::accept);
    connect(&m_model, &ScheduleEditorModel::changed, this, &ScheduleEditorSheet::rebuild, Qt::QueuedConnection);
    // This second connection is direct, unlike the rebuild: it only alters Save, which no rebuild
    // removes, so the button follows the model without waiting for the event loop.
    connect(&m_model, &ScheduleEditorModel::changed, save, [this, save] {
        save->setText(m_model.saveLabel());
        save->setEnabled(m_model.saveEnabled());
    });
    save->setText(m_model.saveLabel());
    // Save starts disabled whatever the model says, and can be enabled only when the model first
    // reports a change.
    save->setEnabled(false);
    rebuild();
    m_model.load();
}

// Makes a card for each rule, in the model's order. Each card's handlers hold its position in that
// order, so the cards must be rebuilt whenever rules are added or removed.
void ScheduleEditorSheet::rebuild()
{
    ViewKit::clear(m_body);
    if (m_model.loadingShown())
        m_body->addWidget(new BusyIndicator);
    if (const auto message = m_model.message())
        m_body->addWidget(new TextLabel(*message, Theme::TextStyle::body, Brand::coral));
    const QList<ScheduleRule> &rules = m_model.rules();
    for (qsizetype i = 0; i < rules.size(); ++i)
        m_body->addWidget(ruleRow(i, rules[i]));
    // The stretch takes the spare height, so a few cards stay at the top instead of spreading out.
    m_body->addStretch();
}

// Fills the widgets from the rule first and connects them at the end, so the starting values are
// not sent back to the model as edits.
QWidget *ScheduleEditorSheet::ruleRow(qsizetype index, const ScheduleRule &rule)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    auto *enabled = new QCheckBox;
    enabled->setChecked(rule.isEnabled);
    auto *name = new QLineEdit(rule.name);
    name->setPlaceholderText(text("schedule.name"));
    name->setMaximumWidth(200);
    top->addWidget(enabled);
    top->addWidget(name);
    top->addStretch();
    // Adds a caption and its time field to the end of the top row, so the order of the two calls
    // below is the order on screen.
    const auto timeField = [&](const char *label, const QString &value) {
        top->addWidget(new TextLabel(text(label), Theme::TextStyle::footnote, Brand::muted));
        auto *edit = new QTimeEdit(ScheduleEditorModel::time(value));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setFixedWidth(120 - 40);
        top->addWidget(edit);
        return edit;
    };
    QTimeEdit *from = timeField("schedule.from", rule.startTime);
    QTimeEdit *to = timeField("schedule.to", rule.endTime);
    auto *remove = ViewKit::iconButton(QStringLiteral("trash"), 18, Brand::coralDark);
    top->addWidget(remove);
    column->addLayout(top);

    auto *days = new QHBoxLayout;
    days->setSpacing(6);
    const QStringList names = VietLabels::weekdayShort();
    // Days are numbered 1 to 7 while the names start at 0: day 1 takes names[0] and day 7 takes
    // names[6]. value() gives an empty title instead of failing if the list is shorter.
    for (int day = 1; day <= 7; ++day) {
        const bool on = ScheduleEditorModel::dayOn(rule, day);
        auto *chip = new QPushButton(names.value(day - 1));
        chip->setAutoDefault(false);
        chip->setFixedSize(38, 28);
        QPalette palette = chip->palette();
        palette.setColor(QPalette::Button, on ? Brand::green : Brand::mint);
        palette.setColor(QPalette::ButtonText, on ? QColor(Qt::white) : Brand::ink);
        chip->setPalette(palette);
        // The chip does not recolour itself; its colours come from dayOn() when the card is next
        // built.
        connect(chip, &QPushButton::clicked, &m_model, [this, index, day] { m_model.toggleDay(index, day); });
        days->addWidget(chip);
    }
    days->addStretch();
    column->addLayout(days);

    connect(enabled, &QCheckBox::toggled, &m_model, [this, index](bool on) { m_model.setEnabled(index, on); });
    // textEdited and userTimeChanged fire only for the user's own input, so setting a value from
    // code does not count as an edit.
    connect(name, &QLineEdit::textEdited, &m_model,
            [this, index](const QString &value) { m_model.setName(index, value); });
    connect(from, &QTimeEdit::userTimeChanged, &m_model, [this, index](QTime time) { m_model.setStart(index, time); });
    connect(to, &QTimeEdit::userTimeChanged, &m_model, [this, index](QTime time) { m_model.setEnd(index, time); });
    // Deletes by id, not by position, so the right rule goes even if the order has shifted. The id
    // is copied because the rule reference ends with this call.
    connect(remove, &QToolButton::clicked, &m_model, [this, id = rule.id] { m_model.deleteRule(id); });
    return new Card(content, 14);
}

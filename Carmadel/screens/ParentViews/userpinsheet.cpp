/*
 * Lays out the PIN sheet and keeps its widgets in step with the UserPinModel that it owns. The
 * secure fields are bound to the model's strings, the main button and the link call the model, and
 * its changed() signal brings refresh(), which sets texts, visibility and the main button from the
 * model's state. Accepting and rejecting both end in done(), which tells the model first.
 */
#include "userpinsheet.h"

#include "UI/screentext.h"
#include "UI/sheetparts.h"

#include "UI/brand.h"
#include "UI/busyindicator.h"
#include "UI/linkbutton.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// Takes the string by reference, since save() reads and clears the model's own strings; a copy
// would never reach it.
BoundField *secureField(QString &value)
{
    auto *field = new BoundField(QString(), value);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace

UserPinSheet::UserPinSheet(ParentConsole &console, const std::optional<QString> &hint, bool gate, QWidget *parent)
    : QDialog(parent)
    , m_model(console, gate)
{
    QVBoxLayout *column = SheetParts::column(this, Theme::narrowSheetWidth);
    ViewKit::keepHeightFitted(this);
    m_title = new TextLabel(QString(), Theme::TextStyle::title, Brand::ink);
    column->addWidget(m_title);
    if (hint)
        column->addWidget(new TextLabel(*hint, Theme::TextStyle::footnote, Brand::muted));

    m_checking = new QWidget;
    auto *checking = new QVBoxLayout(m_checking);
    checking->setContentsMargins(0, 0, 0, 0);
    checking->setSpacing(Theme::spacing);
    checking->addWidget(new TextLabel(text("pin.checking"), Theme::TextStyle::footnote, Brand::muted));
    checking->addWidget(new BusyIndicator);
    column->addWidget(m_checking);

    // In the order every mode shows them.
    m_current = secureField(m_model.currentPin);
    // The two prompts that no mode changes are set once; refresh() sets those of the password and
    // the new PIN.
    m_current->setPrompt(text("pin.current"));
    m_password = secureField(m_model.accountPassword);
    m_newPin = secureField(m_model.newPin);
    m_repeat = secureField(m_model.confirmPin);
    m_repeat->setPrompt(text("pin.repeat"));
    for (QWidget *field : {m_current, m_password, m_newPin, m_repeat})
        column->addWidget(field);
    m_link = SheetParts::textButton(QString(), Brand::green);
    column->addWidget(m_link, 0, Qt::AlignLeft);
    m_error = new TextLabel(QString(), Theme::TextStyle::footnote, Brand::coral);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ActionButton *close = SheetParts::plainButton(text("common.close"));
    m_main = SheetParts::mainButton({});
    ViewKit::pressOnReturn(this, m_main);
    ViewKit::focusFirstField(this);
    buttons->addWidget(close);
    buttons->addWidget(m_main);
    column->addLayout(buttons);

    connect(m_link, &QAbstractButton::clicked, &m_model, &UserPinModel::toggleReset);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_main, &QAbstractButton::clicked, &m_model, &UserPinModel::save);
    // A successful save leaves the dialog accepted, while the close button rejects it.
    connect(&m_model, &UserPinModel::closeRequested, this, &QDialog::accept);
    connect(&m_model, &UserPinModel::verified, this, &UserPinSheet::verified);
    connect(&m_model, &UserPinModel::changed, this, &UserPinSheet::refresh);
    // Drawn once before the read starts, so the checking notice shows and no field does. The
    // signals are connected by now, so even an immediate reply is not missed.
    refresh();
    m_model.start();
}

void UserPinSheet::refresh()
{
    using Mode = UserPinModel::Mode;
    const Mode mode = m_model.mode();
    // Fields only once the status is known; a failed read shows none.
    const bool fields = m_model.statusKnown();
    m_title->setText(m_model.title());
    ViewKit::nameSheet(this, m_model.title());
    m_checking->setVisible(m_model.loading());
    m_current->setVisible(fields && m_model.showsCurrentPin());
    m_password->setVisible(fields && m_model.showsPassword());
    m_password->setPrompt(mode == Mode::create ? u"* "_qs + text("pin.password_to_create")
                                               : text("pin.account_password"));
    m_newPin->setVisible(fields && m_model.showsNewPin());
    m_newPin->setPrompt(text(mode == Mode::create ? "pin.create" : "pin.new"));
    m_repeat->setVisible(fields && m_model.showsNewPin());
    // save() clears the model's strings without touching the widgets, so the fields are synced at
    // each refresh.
    for (BoundField *field : {m_current, m_password, m_newPin, m_repeat})
        field->sync();
    const std::optional<QString> link = fields ? m_model.linkLabel() : std::nullopt;
    m_link->setTitle(link.value_or(QString()));
    m_link->setVisible(link.has_value());
    m_error->showText(m_model.error());
    m_main->setText(m_model.mainLabel());
    m_main->setEnabled(m_model.mainEnabled());
}

void UserPinSheet::done(int result)
{
    // Told first, the model no longer emits closeRequested or verified for a reply that arrives
    // later; the request itself still runs on.
    m_model.closed();
    QDialog::done(result);
}

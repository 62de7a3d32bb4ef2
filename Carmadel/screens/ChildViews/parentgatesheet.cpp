/*
 * Draws the parent PIN gate and turns typing and clicks into calls on a ParentGateModel that the
 * sheet owns. The constructor builds the pin, reset and actions pages up front, and refresh()
 * shows the one that matches the model's step. Text goes from the fields to the model through
 * textEdited, the model answers with changed(), and refresh() copies its state back into the
 * widgets. Because refresh() runs on each changed(), it has to leave selection and focus alone
 * where nothing moved; follow(), placeFocus() and m_menuFocus serve that.
 */
#include "parentgatesheet.h"

#include "UI/actionbutton.h"
#include "UI/busyindicator.h"
#include "UI/linkbutton.h"
#include "UI/screentext.h"
#include "UI/textfield.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/uifont.h"
#include "texts/mactext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using ScreenText::text;

QLineEdit *field(const QString &placeholder, bool secret)
{
    auto *edit = new TextField(placeholder);
    edit->setSecret(secret);
    return edit;
}

// Writes the model's value just when the two differ, because setText() drops the selection and
// sends the cursor to the end. While the field and the model both hold 12, the field is left
// untouched.
void follow(QLineEdit *edit, const QString &value)
{
    if (edit->text() != value)
        edit->setText(value);
}

} // namespace

ParentGateSheet::ParentGateSheet(std::shared_ptr<GateBackend> backend, GateIntent intent, Scheduler &scheduler,
                                 QWidget *parent)
    : QDialog(parent)
    , m_model(new ParentGateModel(std::move(backend), intent, scheduler, this))
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::cream);
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::formSpacing);

    m_title = new TextLabel({}, Theme::TextStyle::title, Brand::ink);
    column->addWidget(m_title);
    // The position in this list is the numeric value of ParentGateModel::Step, which refresh()
    // uses as an index. The builders also create the widgets that refresh() uses without a null
    // check, and buildActions() sets m_menu, which the width below depends on, so they must run
    // before both.
    m_steps = {buildPinStep(), buildResetStep(), buildActions()};
    for (QWidget *step : std::as_const(m_steps))
        column->addWidget(step);
    m_info = new TextLabel({}, Theme::TextStyle::note, Brand::green);
    m_history = new TextLabel({}, Theme::TextStyle::caption, Brand::muted);
    m_error = new TextLabel({}, Theme::TextStyle::note, Brand::coral);
    column->addWidget(m_info);
    column->addWidget(m_history);
    column->addWidget(m_error);

    // 460 wide, unless a language needs more for the buttons of a row: each
    // keeps its title on one line.
    const int menuWidth = m_menu ? m_menu->sizeHint().width() + 2 * Theme::sheetMargin : 0;
    // Taken before the first refresh() hides two of the pages, so the width suits all three and
    // does not jump between steps. The column's minimum already contains its margins; the menu's
    // size hint does not, hence the two added above. With a margin of 20, a menu hint of 450 gives
    // 490, more than the usual 460.
    setFixedWidth(std::max({Theme::gateWidth, column->minimumSize().width(), menuWidth}));
    // The height follows the lines shown, measured at the width they are
    // drawn in; the width stays.
    ViewKit::frameAsSheet(this);
    ViewKit::keepHeightFitted(this);
    ViewKit::focusFirstField(this);
    connect(m_model, &ParentGateModel::changed, this, &ParentGateSheet::refresh);
    refresh();
    // Removed again when the sheet goes.
    qApp->installEventFilter(this);
}

// Installed on the application, so it sees events from all over the program and picks out those of
// this sheet. The isWidgetType() test makes the cast valid and skips the window objects that get a
// key before the widget does. A key that a field leaves unhandled passes on to its parents and
// counts again, which just restarts the idle time.
bool ParentGateSheet::eventFilter(QObject *watched, QEvent *event)
{
    const bool input = event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress;
    if (input && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        if (widget == this || isAncestorOf(widget))
            m_model->noteInput();
    }
    return QDialog::eventFilter(watched, event);
}

ActionButton *ParentGateSheet::button(const QString &text, bool prominent)
{
    return new ActionButton(text, prominent ? ActionButton::Role::primary : ActionButton::Role::secondary);
}

// m_spinners collects the bar of each page, so that refresh() can switch them together from
// busy().
QProgressBar *ParentGateSheet::spinner()
{
    auto *bar = new BusyIndicator;
    m_spinners.append(bar);
    return bar;
}

QWidget *ParentGateSheet::buildPinStep()
{
    auto *page = new QWidget;
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::spacing);
    m_pin = field(text("gate.pin_placeholder"), true);
    stack->addWidget(m_pin);
    auto *row = new QHBoxLayout;
    m_forgot = new LinkButton(text("gate.forgot_pin"), std::nullopt, Brand::muted);
    row->addWidget(m_forgot);
    row->addStretch();
    row->addWidget(spinner());
    ActionButton *cancel = button(text("gate.cancel"));
    row->addWidget(cancel);
    m_continue = button(text("gate.continue"), true);
    row->addWidget(m_continue);
    stack->addLayout(row);

    // textEdited fires for the user's edits and not for setText(), so values written by refresh()
    // do not come back to the model as input.
    connect(m_pin, &QLineEdit::textEdited, m_model, &ParentGateModel::setPin);
    // The returned task is not awaited; the outcome reaches the sheet through changed().
    connect(m_pin, &QLineEdit::returnPressed, m_model, [this] { m_model->checkPin(); });
    connect(m_continue, &QAbstractButton::clicked, m_model, [this] { m_model->checkPin(); });
    connect(m_forgot, &QAbstractButton::clicked, m_model, &ParentGateModel::forgotPin);
    connect(cancel, &QAbstractButton::clicked, m_model, &ParentGateModel::cancel);
    return page;
}

QWidget *ParentGateSheet::buildResetStep()
{
    auto *page = new QWidget;
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::stackSpacing);
    auto *hint = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    hint->setText(text("gate.reset_hint"));
    stack->addWidget(hint);
    m_email = field(text("gate.email"), false);
    m_password = field(text("gate.password"), true);
    m_newPin = field(text("gate.new_pin"), true);
    m_confirm = field(text("gate.confirm_pin"), true);
    for (QLineEdit *edit : {m_email, m_password, m_newPin, m_confirm}) {
        stack->addWidget(edit);
        connect(edit, &QLineEdit::returnPressed, this, &ParentGateSheet::submitReset);
    }
    connect(m_email, &QLineEdit::textEdited, m_model, &ParentGateModel::setEmail);
    connect(m_password, &QLineEdit::textEdited, m_model, &ParentGateModel::setPassword);
    connect(m_newPin, &QLineEdit::textEdited, m_model, &ParentGateModel::setNewPin);
    connect(m_confirm, &QLineEdit::textEdited, m_model, &ParentGateModel::setConfirmNewPin);

    auto *row = new QHBoxLayout;
    m_back = button(text("gate.back"));
    row->addWidget(m_back);
    row->addStretch();
    row->addWidget(spinner());
    ActionButton *cancel = button(text("gate.cancel"));
    row->addWidget(cancel);
    m_savePin = button(text("gate.save_pin"), true);
    row->addWidget(m_savePin);
    stack->addLayout(row);

    connect(m_back, &QAbstractButton::clicked, m_model, &ParentGateModel::back);
    connect(cancel, &QAbstractButton::clicked, m_model, &ParentGateModel::cancel);
    connect(m_savePin, &QAbstractButton::clicked, this, &ParentGateSheet::submitReset);
    return page;
}

// returnPressed comes from the field whatever state the save button is in, so the rule that
// disables the button has to be asked again here.
void ParentGateSheet::submitReset()
{
    // Return in a field acts as the save button would.
    if (m_model->canSavePin())
        m_model->resetPin();
}

// Builds the page for one intent, which is const in the model, so one build is enough. m_menu
// stays null for quit and update, and the rest of the sheet tests it to tell the child menu from a
// plain confirmation.
QWidget *ParentGateSheet::buildActions()
{
    auto *page = new QWidget;
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::tightSpacing);
    // Cancel goes in before the confirming button: placeFocus() gives the keyboard to the last
    // ActionButton of the page, so a button added after it would get the focus instead.
    const auto confirmRow = [this, stack](const QString &confirm, void (ParentGateModel::*action)()) {
        auto *row = new QHBoxLayout;
        row->addStretch();
        ActionButton *cancel = button(text("gate.cancel"));
        row->addWidget(cancel);
        ActionButton *go = button(confirm, true);
        // Return confirms what the parent opened the gate for, unless the
        // keyboard is on Cancel.
        ViewKit::pressOnReturn(this, go);
        row->addWidget(go);
        stack->addLayout(row);
        connect(cancel, &QAbstractButton::clicked, m_model, &ParentGateModel::cancel);
        connect(go, &QAbstractButton::clicked, m_model, action);
    };

    switch (m_model->intent()) {
    case GateIntent::quit: {
        auto *body = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
        body->setText(text("gate.quit_body"));
        stack->addWidget(body);
        confirmRow(text("gate.quit_button"), &ParentGateModel::quit);
        break;
    }
    case GateIntent::update:
        confirmRow(text("menu.check_update"), &ParentGateModel::checkForUpdate);
        break;
    case GateIntent::childMenu: {
        m_menu = new QWidget;
        auto *menu = new QVBoxLayout(m_menu);
        menu->setContentsMargins(0, 0, 0, 0);
        menu->setSpacing(Theme::tightSpacing);
        // Index i in m_commandList and in m_commands is the same command, which is how refresh()
        // finds needsExtraTime for a button.
        m_commandList = ParentGateModel::childMenu();
        QHBoxLayout *row = nullptr;
        QString rowType;
        for (const GateCommand &command : std::as_const(m_commandList)) {
            // Grants, reductions, then the two limit switches, one row each.
            const QString kind = command.type.startsWith(u"GRANT") || command.type.startsWith(u"REDUCE")
                ? command.type
                : QStringLiteral("LIMITS");
            // A row ends when the kind differs from that of the previous command, so commands of
            // one kind must be adjacent in childMenu(). Two grants of one type followed by two
            // reductions of one type give two rows; a grant between the reductions would split
            // them.
            if (!row || kind != rowType) {
                row = new QHBoxLayout;
                row->setSpacing(Theme::tightSpacing);
                menu->addLayout(row);
                rowType = kind;
            }
            auto *big = new BigButton(command.label, command.symbol, command.tint, false, false);
            row->addWidget(big);
            m_commands.append(big);
            connect(big, &QAbstractButton::clicked, m_model, [this, command] { m_model->runCommand(command); });
        }
        auto *home = new BigButton(text("gate.home"), QStringLiteral("house"), Brand::green, true, false);
        menu->addWidget(home);
        connect(home, &QAbstractButton::clicked, m_model, [this] { m_model->goHome(); });
        auto *closeRow = new QHBoxLayout;
        closeRow->addStretch();
        ActionButton *close = button(text("gate.close"));
        closeRow->addWidget(close);
        menu->addLayout(closeRow);
        connect(close, &QAbstractButton::clicked, m_model, &ParentGateModel::cancel);
        stack->addWidget(m_menu);
        break;
    }
    }
    return page;
}

void ParentGateSheet::refresh()
{
    const ParentGateModel &model = *m_model;
    m_title->setText(model.title());
    // A screen reader names the sheet by the step it shows.
    ViewKit::nameSheet(this, model.title());
    m_title->setAccessibleName(model.title());
    // Only the step shown takes room. It is shown before the others go, so
    // that the keyboard leaving a hidden field has somewhere to go.
    const auto shown = static_cast<qsizetype>(model.step());
    m_steps[shown]->setVisible(true);
    for (qsizetype page = 0; page < m_steps.size(); ++page) {
        if (page != shown)
            m_steps[page]->setVisible(false);
    }
    // Comes after the pages are switched, since a widget on a hidden page cannot take the
    // keyboard.
    placeFocus();
    follow(m_pin, model.pin());
    follow(m_email, model.email());
    follow(m_password, model.password());
    follow(m_newPin, model.newPin());
    follow(m_confirm, model.confirmNewPin());
    m_forgot->setEnabled(model.canSwitchStep());
    m_back->setEnabled(model.canSwitchStep());
    m_continue->setEnabled(model.canContinue());
    m_savePin->setEnabled(model.canSavePin());
    for (QProgressBar *bar : std::as_const(m_spinners))
        bar->setVisible(model.busy());
    if (m_menu) {
        // The menu is inert while a command runs, and the keyboard leaves
        // it; it comes back to the command that was pressed.
        QWidget *focused = focusWidget();
        // Disabling the menu takes the focus from the button inside it, so the button is noted
        // first. Focus outside the menu is not noted and so is not moved later.
        if (model.busy() && focused && m_menu->isAncestorOf(focused))
            m_menuFocus = focused;
        // Home and Close sit in m_menu too, so this one call blocks them along with the commands.
        // The loop below adds the finer rule: needsExtraTime without extra time gives !true ||
        // false, which is off.
        m_menu->setEnabled(!model.busy());
        const bool extraTime = model.hasExtraTime();
        for (qsizetype i = 0; i < m_commands.size(); ++i)
            m_commands[i]->setEnabled(!m_commandList[i].needsExtraTime || extraTime);
        // Has to follow the loop above, since the target depends on the button's new enabled
        // state. The pointer is cleared after use so that later refreshes do not pull the focus
        // back.
        if (!model.busy() && m_menuFocus) {
            // A reduction that ended the extra time is disabled now.
            QWidget *back = m_menuFocus->isEnabled() ? m_menuFocus.data() : m_title;
            back->setFocus(Qt::OtherFocusReason);
            m_menuFocus = nullptr;
        }
    }
    m_info->showText(model.info());
    m_history->showText(model.historyNote());
    m_error->showText(model.error());
}

// Compares the model with what the last call saw, so that it acts on a transition and not on each
// refresh. Both memories are updated before the early returns; otherwise an old step change would
// look new again and take the keyboard from where the parent had moved it.
void ParentGateSheet::placeFocus()
{
    const ParentGateModel &model = *m_model;
    const bool stepChanged = model.step() != m_focusedStep;
    const bool checkEnded = m_wasBusy && !model.busy();
    m_focusedStep = model.step();
    m_wasBusy = model.busy();
    if (model.step() == ParentGateModel::Step::actions) {
        if (!stepChanged)
            return;
        // The gate just opened: the keyboard goes to the step's one command
        // when it confirms what the gate was opened for, else to the title,
        // never onto a grant that the Return which sent the PIN could press.
        const QList<ActionButton *> commands = m_steps[m_steps.size() - 1]->findChildren<ActionButton *>();
        if (m_menu || commands.isEmpty())
            ViewKit::showFocus(m_title);
        else
            ViewKit::showFocus(commands.constLast());
        return;
    }
    // A PIN that was refused stays, selected, so that typing replaces it.
    if (checkEnded && model.step() == ParentGateModel::Step::pin && model.error() && !m_pin->text().isEmpty()) {
        m_pin->setFocus(Qt::OtherFocusReason);
        m_pin->selectAll();
    }
}

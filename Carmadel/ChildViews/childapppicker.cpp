/*
 * Builds the picker's widgets and keeps them in step with an AppPickerModel, which holds the mode,
 * the search text, the marks and the state of a save. Clicks, ticks and typing go straight to the
 * model; its changed signal leads back to refresh, which sets the widgets from the model. Since
 * refresh also writes to widgets that report edits, it relies on blocked signals or on signals
 * that only the user triggers to avoid feeding its own updates back. Row numbers in the list are
 * turned into app ids through m_rows, so the two must be filled together. Loading begins when the
 * widget is shown, and saving an empty choice first passes through a question box.
 */
#include "childapppicker.h"

#include "UI/busyindicator.h"
#include "UI/buttonrow.h"
#include "UI/linkbutton.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/brand.h"
#include "UI/uifont.h"
#include "rules/restrictionmode.h"
#include "texts/mactext.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return MacText::t(QString::fromLatin1(key));
}

QPushButton *plainButton(const QString &text)
{
    // Inside a QDialog push buttons are auto-default unless told otherwise; turned off, none of
    // these becomes the button that Return presses, and the key is left to keyPressEvent.
    auto *button = new QPushButton(ViewKit::buttonText(text));
    button->setAutoDefault(false);
    button->setFont(Theme::font(Theme::TextStyle::body));
    return button;
}

} // namespace

// Wraps the controller in a ChildPickerAgent and hands over to the constructor below, so both ways
// of creating a picker build the same widgets.
ChildAppPicker::ChildAppPicker(ChildController &child, std::function<void()> onDone, QWidget *parent)
    : ChildAppPicker(std::make_unique<ChildPickerAgent>(child), std::move(onDone), parent)
{
}

ChildAppPicker::ChildAppPicker(std::unique_ptr<PickerAgent> agent, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_model(new AppPickerModel(std::move(agent), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);

    auto *title = new TextLabel({}, Theme::TextStyle::title, Brand::ink);
    title->setText(t("apps.manage"));
    column->addWidget(title);

    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    auto *modeTitle = new TextLabel({}, Theme::TextStyle::body, Brand::ink);
    modeTitle->setWordWrap(false);
    modeTitle->setText(t("apps.mode"));
    modeRow->addWidget(modeTitle);
    modeRow->addSpacing(Theme::tightSpacing);
    m_modes = new QButtonGroup(this);
    // The order matters: refresh finds the segment to check by its position, 0 for the blocklist
    // and 1 for the allowlist.
    const std::pair<const char *, QLatin1StringView> segments[]
        = {{"apps.blocked", RestrictionMode::blocklist}, {"apps.allowed", RestrictionMode::allowlist}};
    for (const auto &[key, mode] : segments) {
        QPushButton *segment = plainButton(t(key));
        segment->setCheckable(true);
        m_modes->addButton(segment);
        modeRow->addWidget(segment);
        // The click comes long after this loop and its local array are gone, so the lambda keeps a
        // QString of its own.
        const QString value = mode;
        // clicked is not emitted by setChecked, so refresh can move the checked segment without
        // calling setMode again.
        connect(segment, &QPushButton::clicked, m_model, [this, value] { m_model->setMode(value); });
    }
    modeRow->addStretch();
    column->addLayout(modeRow);

    m_hint = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    column->addWidget(m_hint);

    m_search = new QLineEdit;
    m_search->setPlaceholderText(t("apps.search"));
    m_search->setFont(Theme::font(Theme::TextStyle::body));
    column->addWidget(m_search);
    // textEdited reports typing but not setText, so the text refresh writes does not come back as
    // a new search.
    connect(m_search, &QLineEdit::textEdited, m_model, &AppPickerModel::setSearch);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(Theme::tightSpacing);
    QPushButton *selectAll = plainButton(t("common.select_all"));
    QPushButton *deselectAll = plainButton(t("apps.deselect_all"));
    m_toolButtons = {selectAll, deselectAll};
    tools->addWidget(selectAll);
    tools->addWidget(deselectAll);
    tools->addStretch();
    connect(selectAll, &QPushButton::clicked, m_model, [this] { m_model->markShown(true); });
    connect(deselectAll, &QPushButton::clicked, m_model, [this] { m_model->markShown(false); });
    column->addLayout(tools);
    // The suggestions take a row of their own; their buttons stack when the
    // sheet is too narrow for them side by side.
    m_suggestions = new QWidget;
    auto *suggestionColumn = new QVBoxLayout(m_suggestions);
    suggestionColumn->setContentsMargins(0, 0, 0, 0);
    suggestionColumn->setSpacing(Theme::smallSpacing);
    suggestionColumn->addWidget(new TextLabel(t("apps.suggest"), Theme::TextStyle::footnote, Brand::muted));
    auto *suggestionRow = new ButtonRow;
    for (const AppRestrictionPolicy::Suggestion group : AppRestrictionPolicy::allSuggestions) {
        QPushButton *suggestion = plainButton(AppRestrictionPolicy::label(group));
        m_suggestionButtons.append(suggestion);
        suggestionRow->addButton(suggestion);
        connect(suggestion, &QPushButton::clicked, m_model, [this, group] { m_model->markSuggestion(group); });
    }
    suggestionColumn->addWidget(suggestionRow);
    column->addWidget(m_suggestions);

    m_loading = new BusyIndicator;
    column->addWidget(m_loading);

    m_list = new QListWidget;
    m_list->setFont(Theme::font(Theme::TextStyle::body));
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);
    // itemChanged also fires for changes made in code and for data other than the tick. The row is
    // therefore checked against m_rows, and the model hears of it only when the tick differs from
    // what it already has.
    connect(m_list, &QListWidget::itemChanged, m_model, [this](QListWidgetItem *item) {
        const qsizetype row = m_list->row(item);
        if (row < 0 || row >= m_rows.size())
            return;
        const QString id = m_rows[row].id;
        const bool on = item->checkState() == Qt::Checked;
        if (on != m_model->isSelected(id))
            m_model->mark({id}, on);
    });

    m_note = new TextLabel({}, Theme::TextStyle::body, Brand::coral);
    column->addWidget(m_note);

    auto *footer = new QHBoxLayout;
    m_count = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    m_count->setWordWrap(false);
    footer->addWidget(m_count);
    footer->addStretch();
    QPushButton *back = plainButton(t("common.back"));
    footer->addWidget(back);
    m_save = plainButton(t("common.save"));
    footer->addWidget(m_save);
    column->addLayout(footer);

    // onDone may be empty, and calling an empty std::function would throw, so both places that use
    // it test it first.
    connect(back, &QPushButton::clicked, this, [onDone] {
        if (onDone)
            onDone();
    });
    connect(m_save, &QPushButton::clicked, m_model, &AppPickerModel::requestSave);
    connect(m_model, &AppPickerModel::done, this, [onDone] {
        if (onDone)
            onDone();
    });
    connect(m_model, &AppPickerModel::changed, this, &ChildAppPicker::refresh);
    // The model has not signalled anything yet, so the first state is drawn by hand; without this
    // the hint, the count and the save button would stay blank or wrong until the first change.
    refresh();
}

void ChildAppPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Those do not load again; showing the widget from code does.
    if (!event->spontaneous())
        m_model->load();
}

void ChildAppPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Taken here, so that a dialog around the picker does not act on it too.
    event->accept();
    m_model->requestSave();
}

// Rebuilds the rows from the model's apps, all unticked and visible. It does not set the real
// ticks: refresh calls it first and then goes over every row.
void ChildAppPicker::fillList()
{
    // m_rows already holds the new apps while the rows are being added. Unblocked, unticking a row
    // whose app is selected would reach the itemChanged handler and clear that app's mark in the
    // model.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    m_rows = m_model->apps();
    for (const Platform::InstalledApp &app : std::as_const(m_rows)) {
        auto *item = new QListWidgetItem(app.name, m_list);
        // Without ItemIsSelectable a row can be ticked but not highlighted, so the tick is the
        // only choice a row shows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item has no check box until it is given a check state.
        item->setCheckState(Qt::Unchecked);
    }
}

// Brings every widget in line with the model. It runs on each change, so it compares before
// writing where a needless write would disturb the user or cost a redraw.
void ChildAppPicker::refresh()
{
    const AppPickerModel &model = *m_model;
    // The rows are rebuilt only when the apps themselves differ; a tick or a search keeps the
    // items and with them the scroll position.
    if (m_rows != model.apps())
        fillList();
    const bool allow = model.current().mode == RestrictionMode::allowlist;
    // The button group is exclusive by default, so checking one segment unchecks the other.
    m_modes->buttons().at(allow ? 1 : 0)->setChecked(true);
    m_hint->setText(t(allow ? "apps.allow_hint" : "apps.block_hint"));
    // setText moves the cursor to the end, so writing back the same text would make it jump while
    // the user types in the middle of a word.
    if (m_search->text() != model.search())
        m_search->setText(model.search());

    bool anyShown = false;
    {
        // These ticks come from the model and must not be reported back to it as the user's.
        const QSignalBlocker blocker(m_list);
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            QListWidgetItem *item = m_list->item(int(row));
            const bool shown = model.matches(m_rows[row]);
            anyShown = anyShown || shown;
            // A row that does not match the search is hidden, not removed, so row numbers still
            // agree with m_rows and its tick is kept up to date.
            item->setHidden(!shown);
            const Qt::CheckState state = model.isSelected(m_rows[row].id) ? Qt::Checked : Qt::Unchecked;
            if (item->checkState() != state)
                item->setCheckState(state);
        }
    }
    for (QPushButton *tool : std::as_const(m_toolButtons))
        tool->setEnabled(anyShown);
    m_suggestions->setVisible(!allow);
    for (QPushButton *suggestion : std::as_const(m_suggestionButtons))
        suggestion->setEnabled(!model.apps().isEmpty());
    m_loading->setVisible(model.apps().isEmpty());
    m_note->showText(model.note());
    m_count->setText(MacText::t(QStringLiteral("apps.selected_count"),
                                {{QStringLiteral("a"), QString::number(model.selectedCount())}}));
    m_save->setText(ViewKit::buttonText(t(model.saving() ? "common.saving" : "common.save")));
    m_save->setEnabled(model.canSave());
    // refresh can run again while the question is open; the m_question test keeps a second box
    // from appearing.
    if (model.confirmEmpty() && !m_question)
        askEmpty();
}

// Asks without blocking: open returns at once and the answer arrives through finished. The box
// deletes itself when closed, so m_question must be cleared by then.
void ChildAppPicker::askEmpty()
{
    m_question = new QMessageBox(QMessageBox::NoIcon, t("apps.confirm_empty"), t("apps.confirm_empty"),
                                 QMessageBox::NoButton, this);
    m_question->setTextFormat(Qt::PlainText);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    m_question->addButton(t("common.cancel"), QMessageBox::RejectRole);
    QPushButton *save = m_question->addButton(t("apps.save_choice"), QMessageBox::AcceptRole);
    m_question->setDefaultButton(save);
    // The box is captured separately because m_question is cleared before the model is told:
    // either call may signal a change and run refresh, which should find no question open. Closing
    // the box in a way other than the save button counts as cancelling.
    connect(m_question, &QMessageBox::finished, m_model, [this, save, question = m_question] {
        const bool confirmed = question->clickedButton() == save;
        m_question = nullptr;
        if (confirmed)
            m_model->confirmSave();
        else
            m_model->cancelSave();
    });
    m_question->open();
}

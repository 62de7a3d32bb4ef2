/*
 * Builds the picker's widgets once and then redraws them from the model in a single place,
 * refresh(), which runs on every changed(). User input goes the other way, from widget signals
 * straight to the model's setters, and comes back as changed(). Because refresh() also writes to
 * the widgets it listens to, signals are blocked or values compared first, so that a redraw is not
 * taken for an edit. List rows and m_rows share one order, and a row's index is the only link
 * between an item and its app.
 */
#include "childapppicker.h"

#include "UI/busyindicator.h"
#include "UI/buttonrow.h"
#include "UI/card.h"
#include "UI/checklistdelegate.h"
#include "UI/confirmation.h"
#include "UI/linkbutton.h"
#include "UI/screentext.h"
#include "UI/scrollbar.h"
#include "UI/segmentedcontrol.h"
#include "UI/textfield.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/brand.h"
#include "UI/uifont.h"
#include "rules/restrictionmode.h"
#include "texts/mactext.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

using ScreenText::text;

ActionButton *plainButton(const QString &text)
{
    return new ActionButton(text, ActionButton::Role::secondary);
}

// The installed apps, scrolled in the height the sheet leaves them: the list
// asks for a few rows, not for the stock list's 192 px, which would claim
// every row of a short list and then cut the last one.
class AppList : public QListWidget
{
    Q_OBJECT

public:
    // With rows 30 px high and no frame the list asks for 3 * 30 = 90 px; the layout's stretch may
    // still give it more.
    QSize sizeHint() const override
    {
        constexpr int askedRows = 3;
        const int row = sizeHintForRow(0);
        // There is no row to measure while the list is empty, so the stock hint stands in.
        if (row <= 0)
            return QListWidget::sizeHint();
        return {QListWidget::sizeHint().width(), askedRows * row + 2 * frameWidth()};
    }
};

} // namespace

ChildAppPicker::ChildAppPicker(std::unique_ptr<PickerAgent> agent, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_model(new AppPickerModel(std::move(agent), this))
{
    ViewKit::setBackground(this, Brand::cream);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin, Theme::sheetMargin);
    column->setSpacing(Theme::spacing);

    auto *title = new TextLabel({}, Theme::TextStyle::title, Brand::ink);
    title->setText(text("apps.manage"));
    column->addWidget(title);

    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    auto *modeTitle = new TextLabel({}, Theme::TextStyle::body, Brand::ink);
    modeTitle->setWordWrap(false);
    modeTitle->setText(text("apps.mode"));
    modeRow->addWidget(modeTitle);
    modeRow->addSpacing(Theme::tightSpacing);
    // In the order of the segments.
    static constexpr QLatin1StringView modes[] = {RestrictionMode::blocklist, RestrictionMode::allowlist};
    // Segment 0 is the blocklist and 1 the allowlist; refresh() relies on the same numbering.
    m_modes = new SegmentedControl({text("apps.blocked"), text("apps.allowed")});
    modeRow->addWidget(m_modes);
    connect(m_modes, &SegmentedControl::chosen, m_model, [this](int index) { m_model->setMode(modes[index]); });
    modeRow->addStretch();
    column->addLayout(modeRow);

    m_hint = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    column->addWidget(m_hint);

    m_search = new TextField(text("apps.search"));
    column->addWidget(m_search);
    // textEdited reports typing only, not setText(), so refresh() can write the field without
    // calling the model back.
    connect(m_search, &QLineEdit::textEdited, m_model, &AppPickerModel::setSearch);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(Theme::tightSpacing);
    ActionButton *selectAll = plainButton(text("common.select_all"));
    ActionButton *deselectAll = plainButton(text("apps.deselect_all"));
    m_toolButtons = {selectAll, deselectAll};
    tools->addWidget(selectAll);
    tools->addWidget(deselectAll);
    tools->addStretch();
    connect(selectAll, &QAbstractButton::clicked, m_model, [this] { m_model->markShown(true); });
    connect(deselectAll, &QAbstractButton::clicked, m_model, [this] { m_model->markShown(false); });
    column->addLayout(tools);
    // The suggestions take a row of their own; their buttons stack when the
    // sheet is too narrow for them side by side.
    m_suggestions = new QWidget;
    auto *suggestionColumn = new QVBoxLayout(m_suggestions);
    suggestionColumn->setContentsMargins(0, 0, 0, 0);
    suggestionColumn->setSpacing(Theme::smallSpacing);
    suggestionColumn->addWidget(new TextLabel(text("apps.suggest"), Theme::TextStyle::footnote, Brand::muted));
    auto *suggestionRow = new ButtonRow;
    for (const AppRestrictionPolicy::Suggestion group : AppRestrictionPolicy::allSuggestions) {
        ActionButton *suggestion = plainButton(AppRestrictionPolicy::label(group));
        m_suggestionButtons.append(suggestion);
        suggestionRow->addButton(suggestion);
        connect(suggestion, &QAbstractButton::clicked, m_model, [this, group] { m_model->markSuggestion(group); });
    }
    suggestionColumn->addWidget(suggestionRow);
    column->addWidget(m_suggestions);

    m_loading = new BusyIndicator;
    column->addWidget(m_loading);

    m_list = new AppList;
    m_list->setFont(Theme::font(Theme::TextStyle::body));
    // One row is measured for all, which keeps a long list quick but requires rows of equal
    // height.
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new CheckListDelegate(m_list));
    // The card's surface shows behind the rows, its rounded corners too.
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMouseTracking(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBar::install(m_list);
    m_list->setAccessibleName(text("apps.limited"));
    // The only stretch in the column: the list takes whatever height the other rows leave.
    column->addWidget(new Card(m_list, Theme::linkPadding), 1);
    // itemChanged reports any change of an item, not just its check mark, so the state is compared
    // with the model before anything is marked. Marking leads back into refresh() while this
    // handler runs; by then item and model agree.
    connect(m_list, &QListWidget::itemChanged, m_model, [this](QListWidgetItem *item) {
        const qsizetype row = m_list->row(item);
        if (row < 0 || row >= m_rows.size())
            return;
        // A copy, since marking ends in refresh(), which may replace m_rows.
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
    ActionButton *back = plainButton(text("common.back"));
    footer->addWidget(back);
    m_save = new ActionButton(text("common.save"), ActionButton::Role::primary);
    footer->addWidget(m_save);
    column->addLayout(footer);

    // Going back saves nothing. The callback is tested because calling an empty std::function
    // throws.
    connect(back, &QAbstractButton::clicked, this, [onDone] {
        if (onDone)
            onDone();
    });
    connect(m_save, &QAbstractButton::clicked, m_model, &AppPickerModel::requestSave);
    connect(m_model, &AppPickerModel::done, this, [onDone] {
        if (onDone)
            onDone();
    });
    // Connected before the first refresh(), which gives the widgets their state ahead of any load.
    connect(m_model, &AppPickerModel::changed, this, &ChildAppPicker::refresh);
    refresh();
}

void ChildAppPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored;
    // loading then would throw away unsaved edits. A show made by the program does load again.
    if (!event->spontaneous())
        m_model->load();
}

void ChildAppPicker::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main key as Return and the keypad's as Enter. Other keys go to the base
    // class, which lets them travel on to the parent, so Escape can still reach a dialog.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Taken here, so that a dialog around the picker does not act on it too.
    event->accept();
    // No test is needed here: requestSave() does nothing while canSave() is false.
    m_model->requestSave();
}

void ChildAppPicker::fillList()
{
    // New items start unchecked, and without the blocker the itemChanged handler would take that
    // for the user's choice and unmark selected apps.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    m_rows = m_model->apps();
    for (const Platform::InstalledApp &app : std::as_const(m_rows)) {
        const QString label = m_model->isAbsent(app.id)
            ? MacText::t(QStringLiteral("apps.not_here"), {{QStringLiteral("a"), app.name}})
            : app.name;
        auto *item = new QListWidgetItem(label, m_list);
        // Not selectable: a row is only ever checked or unchecked.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item has no check box until it is given a state; refresh() sets the real one right
        // afterwards.
        item->setCheckState(Qt::Unchecked);
    }
}

void ChildAppPicker::refresh()
{
    const AppPickerModel &model = *m_model;
    // Rows are rebuilt only when the apps differ, so a click or a search leaves the existing items
    // and the scroll position alone.
    if (m_rows != model.apps())
        fillList();
    const bool allow = model.current().mode == RestrictionMode::allowlist;
    m_modes->setCurrent(allow ? 1 : 0);
    m_hint->setText(text(allow ? "apps.allow_hint" : "apps.block_hint"));
    // Writing equal text would still move the cursor to the end while the user types.
    if (m_search->text() != model.search())
        m_search->setText(model.search());

    bool anyShown = false;
    {
        // Covers only the loop: check marks set from the model must not return to it as edits.
        const QSignalBlocker blocker(m_list);
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            QListWidgetItem *item = m_list->item(int(row));
            const bool shown = model.matches(m_rows[row]);
            anyShown = anyShown || shown;
            // Hidden rows get their check mark too, because a suggestion marks apps that the
            // search does not show.
            item->setHidden(!shown);
            const Qt::CheckState state = model.isSelected(m_rows[row].id) ? Qt::Checked : Qt::Unchecked;
            if (item->checkState() != state)
                item->setCheckState(state);
        }
    }
    // Both buttons act on the shown rows only, so a search without a match disables them.
    for (ActionButton *tool : std::as_const(m_toolButtons))
        tool->setEnabled(anyShown);
    // The suggestions are offered for the blocklist only.
    m_suggestions->setVisible(!allow);
    for (ActionButton *suggestion : std::as_const(m_suggestionButtons))
        suggestion->setEnabled(!model.apps().isEmpty());
    m_loading->setVisible(model.apps().isEmpty());
    m_note->showText(model.note());
    m_count->setText(MacText::count(QStringLiteral("apps.selected_count"), model.selectedCount()));
    m_save->setText(text(model.saving() ? "common.saving" : "common.save"));
    m_save->setEnabled(model.canSave());
    // changed() may arrive again while the question is open; the pointer keeps it to one dialog.
    if (model.confirmEmpty() && !m_question)
        askEmpty();
}

void ChildAppPicker::askEmpty()
{
    // Saving nothing is not undone by a key pressed at once: the question
    // opens on Cancel.
    m_question
        = new ConfirmationDialog({text("apps.confirm_empty"), {}, text("apps.save_choice"), text("common.cancel")},
                                 ActionButton::Role::primary, this);
    connect(m_question, &QDialog::finished, m_model, [this](int result) {
        // Cleared before the model is told, since both calls below emit changed() and refresh()
        // reads this pointer. Closing the dialog with Escape also ends here, as a cancel.
        m_question = nullptr;
        if (result == QDialog::Accepted)
            m_model->confirmSave();
        else
            m_model->cancelSave();
    });
    // open() returns at once, so the refresh() that asked can finish; the answer arrives through
    // finished.
    m_question->open();
}

#include "childapppicker.moc"

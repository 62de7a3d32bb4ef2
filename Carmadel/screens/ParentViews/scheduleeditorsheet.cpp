/*
 * Builds a dialog for editing the schedule rules of one device, with one card per rule. An edit
 * goes from a card's control to ScheduleEditorModel, addressed by the card's current row. What the
 * model holds comes back through refresh(), which is written so that the echo isn't taken for a
 * new edit. The sheet's own refresh() handles the parts around the list: spinner, message and save
 * button. The sheet closes when the model asks for it or on cancel, so a click on save alone
 * leaves it open.
 */
#include "scheduleeditorsheet.h"

#include "UI/modelrows.h"
#include "UI/screentext.h"
#include "UI/sheetparts.h"

#include "UI/brand.h"
#include "UI/busyindicator.h"
#include "UI/card.h"
#include "UI/iconbutton.h"
#include "UI/kitbutton.h"
#include "UI/textfield.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/toggleswitch.h"
#include "UI/viewkit.h"
#include "texts/vietlabels.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimeEdit>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// A day of a rule: a rounded chip, green with white text when the rule
// covers the day, mint otherwise. It grows past its usual width for a longer
// day name.
class DayChip : public KitButton
{
    Q_OBJECT

public:
    // Fixed in both directions, so the row gives the chip exactly its size hint and the spare
    // width goes to the stretch after the last chip.
    explicit DayChip(const QString &day)
    {
        setText(day);
        setFont(Theme::font(Theme::TextStyle::footnote));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Changes only the look and emits nothing, so refresh() can call it freely. A click doesn't
    // come here directly: it goes to the model's toggleDay(), and the chip turns when the row
    // reads the day back.
    void setOn(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        update();
    }

    QSize sizeHint() const override
    {
        // The hint depends on the text and the font, so both are set in the constructor, before a
        // layout asks for it.
        const int text = fontMetrics().horizontalAdvance(this->text()) + 2 * Theme::smallSpacing;
        return {qMax(Theme::chipWidth, text), Theme::chipHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        constexpr qreal radius = 8;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity stays on the painter, so a pressed chip fades as a whole: fill, text and
        // focus ring.
        if (isDown())
            painter.setOpacity(0.7);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, m_on ? Theme::readable(Brand::green, Qt::white) : Brand::mint);
        painter.setPen(m_on ? QColor(Qt::white) : Brand::ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (showsFocusRing(*this))
            paintFocusRing(painter, rect(), radius, m_on);
    }

private:
    bool m_on = false;
};

// One rule on a card: its switch, name, times and delete button, and a row
// of day chips. Edits go to the model by the row the card shows now.
class RuleRow : public ModelRow
{
    Q_OBJECT

public:
    // Builds the controls without the rule's values; refresh() puts those in. The handlers call
    // row() when a signal arrives instead of keeping a number, because rules added or deleted
    // above this one move it to another row.
    RuleRow(const QPersistentModelIndex &index, ScheduleEditorModel &model)
        : ModelRow(index)
        , m_model(model)
        , m_enabled(new ToggleSwitch)
        , m_name(new TextField(text("schedule.name")))
        , m_from(timeField())
        , m_to(timeField())
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(Theme::spacing);
        auto *top = new QHBoxLayout;
        m_name->setMaximumWidth(Theme::shortFieldWidth);
        top->addWidget(m_enabled);
        top->addWidget(m_name, 1);
        top->addStretch();
        // Each time field is named by the label before it.
        for (const auto &[label, field] : {std::pair{"schedule.from", m_from}, std::pair{"schedule.to", m_to}}) {
            auto *name = new TextLabel(text(label), Theme::TextStyle::footnote, Brand::muted);
            name->setBuddy(field);
            top->addWidget(name);
            top->addWidget(field);
        }
        IconButton *remove = ViewKit::iconButton(QStringLiteral("trash"), Theme::iconSize, Brand::coralDark);
        ViewKit::nameIconButton(remove, text("schedule.delete"));
        m_enabled->setAccessibleName(text("schedule.slot_on"));
        top->addWidget(remove);
        column->addLayout(top);

        auto *days = new QHBoxLayout;
        days->setSpacing(Theme::smallSpacing);
        const QStringList names = VietLabels::weekdayShort();
        // Days count from 1 here and in the model, while the names and m_days count from 0: day 1
        // takes name 0 and chip 0, day 7 takes name 6 and chip 6. A list of names that is too
        // short gives a chip without text, since value() doesn't fail.
        for (int day = 1; day <= 7; ++day) {
            auto *chip = new DayChip(names.value(day - 1));
            // `day` is captured by value, so each chip keeps its own number after the loop has
            // moved on.
            connect(chip, &QAbstractButton::clicked, this, [this, day] { m_model.toggleDay(row(), day); });
            days->addWidget(chip);
            m_days.append(chip);
        }
        days->addStretch();
        column->addLayout(days);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new Card(content, Theme::rowPadding));

        // toggled also fires when code calls setChecked(), which is why refresh() blocks the
        // switch's signals. textEdited fires for the user's typing alone, so the name needs no
        // such block.
        connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_model.setEnabled(row(), on); });
        connect(m_name, &QLineEdit::textEdited, this, [this](const QString &name) { m_model.setName(row(), name); });
        // userTimeChanged follows a setTime() from code as well as an edit by hand; show()
        // therefore blocks the field while it sets it.
        connect(m_from, &QTimeEdit::userTimeChanged, this, [this](QTime time) { m_model.setStart(row(), time); });
        connect(m_to, &QTimeEdit::userTimeChanged, this, [this](QTime time) { m_model.setEnd(row(), time); });
        // The other edits pass the row, this one the rule's id, read from the list at the moment
        // of the click.
        connect(remove, &QAbstractButton::clicked, this, [this] { m_model.deleteRule(m_model.rules().at(row()).id); });
    }

    void refresh() override
    {
        // The row must still be in the list here: at() has no fallback for a row out of range.
        const ScheduleRule &rule = m_model.rules().at(row());
        {
            // What the model already holds goes back to no one.
            const QSignalBlocker quiet(m_enabled);
            m_enabled->setChecked(rule.isEnabled);
        }
        // setText() moves the cursor to the end and clears the undo history. While the parent
        // types, the model hands the same text back, and the comparison leaves the field alone.
        if (m_name->text() != rule.name)
            m_name->setText(rule.name);
        show(m_from, rule.startTime);
        show(m_to, rule.endTime);
        for (int day = 1; day <= m_days.size(); ++day)
            m_days.at(day - 1)->setOn(ScheduleEditorModel::dayOn(rule, day));
    }

private:
    static QTimeEdit *timeField()
    {
        auto *edit = new QTimeEdit;
        // A 24-hour clock without seconds: half past nine in the evening shows as 21:30, and the
        // latest time that can be typed is 23:59.
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        TextField::giveLook(edit);
        return edit;
    }

    // Shows a stored time without writing it back: an unreadable one shows
    // as midnight and stays as stored until the parent picks a time.
    static void show(QTimeEdit *edit, const QString &stored)
    {
        // A new field already stands at midnight, so a stored midnight ends here, as does a time
        // that comes back just as the parent set it.
        const QTime time = ScheduleEditorModel::time(stored);
        if (edit->time() == time)
            return;
        const QSignalBlocker quiet(edit);
        edit->setTime(time);
    }

    // A member of the sheet. The sheet's members are destroyed before QWidget deletes the child
    // widgets, so a row's destructor must not touch it.
    ScheduleEditorModel &m_model;
    ToggleSwitch *m_enabled;
    TextField *m_name;
    QTimeEdit *m_from;
    QTimeEdit *m_to;
    // The chips in day order, day 1 at index 0. The list only points at them; their parent widget
    // deletes them.
    QList<DayChip *> m_days;
};

} // namespace

ScheduleEditorSheet::ScheduleEditorSheet(ParentConsole &console, const FamilyDevice &device, QWidget *parent)
    : QDialog(parent)
    , m_model(console, device)
{
    QVBoxLayout *column = SheetParts::column(this, Theme::wideSheetWidth);
    // The height is fixed, so further rules make the list scroll instead of making the dialog
    // grow.
    setFixedHeight(Theme::wideSheetHeight);
    column->addWidget(new TextLabel(m_model.title(), Theme::TextStyle::title, Brand::ink));
    ViewKit::nameSheet(this, m_model.title());
    column->addWidget(new TextLabel(text("schedule.hint"), Theme::TextStyle::body, Brand::muted));
    m_spinner = new BusyIndicator;
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_message = new TextLabel(QString(), Theme::TextStyle::body, Brand::coral);
    column->addWidget(m_message);

    QVBoxLayout *list = SheetParts::addScrollingColumn(column, 0);
    // ModelRows calls the function to make a card for a row of the rule list. The card gets a
    // persistent index, which follows its rule when other rows come or go.
    list->addWidget(new ModelRows(
        m_model.ruleList(), [this](const QPersistentModelIndex &index) { return new RuleRow(index, m_model); },
        Theme::spacing));
    // Takes the free height below the last card, so that a few cards stay at the top at their own
    // height.
    list->addStretch();

    auto *buttons = new QHBoxLayout;
    ActionButton *add = SheetParts::plainButton(text("schedule.add"));
    ViewKit::setIcon(add, QStringLiteral("plus"), Theme::iconSize, Brand::ink);
    ActionButton *cancel = SheetParts::plainButton(text("common.cancel"));
    // Starts without a text: the label comes from the model, in the refresh() at the end of this
    // constructor.
    m_save = SheetParts::mainButton({});
    ViewKit::pressOnReturn(this, m_save);
    ViewKit::focusFirstField(this);
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(add, &QAbstractButton::clicked, &m_model, &ScheduleEditorModel::addRule);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, &m_model, &ScheduleEditorModel::save);
    // Save only starts the model's work. The dialog is accepted when the model emits
    // closeRequested, and until then it stays open and can show a message.
    connect(&m_model, &ScheduleEditorModel::closeRequested, this, &QDialog::accept);
    connect(&m_model, &ScheduleEditorModel::changed, this, &ScheduleEditorSheet::refresh);
    // Shows the model's starting state first. The load comes last, after the connections, so that
    // a change it signals at once still reaches refresh().
    refresh();
    m_model.load();
}

// Leaves the cards alone; they hang on the model's rule list through ModelRows.
void ScheduleEditorSheet::refresh()
{
    m_spinner->setVisible(m_model.loadingShown());
    m_message->showText(m_model.message());
    m_save->setText(m_model.saveLabel());
    m_save->setEnabled(m_model.saveEnabled());
}

#include "scheduleeditorsheet.moc"

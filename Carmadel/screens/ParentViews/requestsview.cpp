/*
 * Lays out the request and history pages of the parent screens and the cards and rows on them.
 * Each page starts with titledScrollPage(), adds its cards to the column that returns, and ends
 * with settleScrollPage() once the content is in place. Cards and rows are built with empty texts,
 * and refresh() fills them from the model's roles. Clicks on a request's answers go to
 * RequestsModel, whose row changes come back through refresh() as new button states.
 */
#include "requestsview.h"

#include "Ports/parentconsole.h"

#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/buttonrow.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

QString minutesText(const char *key, qint64 minutes)
{
    return text(key, {{QStringLiteral("a"), QString::number(minutes)}});
}

// Text and accessible name are set together, so a screen reader hears the label that is shown.
void setTitle(BigButton *button, const QString &title)
{
    button->setText(title);
    button->setAccessibleName(title);
}

// The card's column under `title`, when given.
QVBoxLayout *headedCardColumn(QWidget *owner, const std::optional<QString> &title)
{
    // The headline goes in first, so whatever the caller adds to the returned column stands below
    // it.
    QVBoxLayout *column = cardColumn(owner, Theme::spacing);
    if (title)
        column->addWidget(new TextLabel(*title, Theme::TextStyle::headline, Brand::ink));
    return column;
}

} // namespace

// Two columns are at work: the outer one belongs to the scroll area and holds the centred page,
// the inner one belongs to the page and is returned. Cards added to the inner one therefore share
// the page's maximum width.
QVBoxLayout *titledScrollPage(const QString &title, QWidget *owner)
{
    QVBoxLayout *column = ViewKit::scrollColumn(owner, Theme::pageMargin, Theme::cardSpacing);
    // On a large window the cards keep a width that reads well, centred in
    // the column, instead of stretching across the screen.
    auto *page = new QWidget;
    page->setMaximumWidth(pageMaximumWidth);
    auto *content = new QVBoxLayout(page);
    // The outer column already has the page margin; margins here would add to it.
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(Theme::cardSpacing);
    if (!title.isEmpty())
        content->addWidget(new TextLabel(title, Theme::TextStyle::largeTitle, Brand::ink));
    column->addLayout(ViewKit::centredRow(page));
    // The stretch takes the spare height, so a short page stays at the top instead of spreading
    // out.
    column->addStretch();
    return content;
}

void settleScrollPage(QWidget *owner)
{
    // takeWidget() gives up the page and setWidget() takes it back at once, which makes the scroll
    // area size it again. Call this after the cards are added, since content added later is not
    // part of that sizing. Without a scroll area under the owner nothing happens.
    if (auto *scroll = owner->findChild<QScrollArea *>())
        scroll->setWidget(scroll->takeWidget());
}

// The returned column belongs to the widget inside the card, not to the owner. The owner must not
// have a layout yet, because a widget takes only one and Qt refuses a second.
QVBoxLayout *cardColumn(QWidget *owner, int spacing)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(content, Theme::cardPadding);
    outer->addWidget(card);
    // The keyboard lands on the card as a whole when a command of it goes.
    owner->setFocusProxy(card);
    return column;
}

// Builds every answer button once, including those that refresh() may hide. The approve button has
// no label until refresh() knows the minutes asked for.
RequestCard::RequestCard(const QPersistentModelIndex &index, RequestsModel &model, ButtonRowGroup &answerRows,
                         QWidget *parent)
    : ModelRow(index, parent)
    , m_model(model)
{
    QVBoxLayout *column = cardColumn(this, Theme::spacing);
    m_question = new TextLabel(QString(), Theme::TextStyle::callout, Brand::ink);
    column->addWidget(m_question);
    auto *answers = new ButtonRow(&answerRows);
    const auto add = [this, answers](BigButton *button, bool approve, std::optional<qint64> minutes) {
        // The record is looked up at the click, not when the card is built, so the answer goes to
        // the request the row holds at that moment. The chosen amount is fixed per button; an
        // absent one stands for the minutes asked for, or for a refusal that needs none.
        connect(button, &BigButton::clicked, this,
                [this, approve, minutes] { m_model.answer(m_model.record(row()), approve, minutes); });
        answers->addButton(button);
        return button;
    };
    m_approve = add(new BigButton(QString(), QStringLiteral("checkmark.circle"), Brand::green, true, false), true,
                    std::nullopt);
    // The buttons are appended in the order of the amounts array; refresh() pairs the two by
    // position, so the order must stay the same.
    for (const qint64 amount : RequestsModel::amounts)
        m_gives.append(add(new BigButton(minutesText("requests.give", amount), QStringLiteral("plus.circle"),
                                         Brand::green, false, false),
                           true, amount));
    m_decline = add(new BigButton(text("requests.deny"), QStringLiteral("xmark.circle"), Brand::coral, false, false),
                    false, std::nullopt);
    column->addWidget(answers);
}

// Brings the whole card up to date from the model: question, labels, offered amounts and whether
// the answers can be pressed. It can run any number of times, since it only sets values and
// creates nothing.
void RequestCard::refresh()
{
    // The answer pressed goes inert: the keyboard stays on this card, never
    // on the next request's answers.
    const ViewKit::FocusLanding landing(this, this);
    const QModelIndex index = this->index();
    const QString question = index.data().toString();
    m_question->setText(question);
    // Each answer is heard with the question, which names the child.
    focusProxy()->setAccessibleName(question);
    // The search covers all descendants, so hidden answers get the description too and have it
    // when they are shown again.
    for (BigButton *answer : findChildren<BigButton *>())
        answer->setAccessibleDescription(question);
    const qint64 minutes = index.data(RequestsModel::minutesRole).toLongLong();
    setTitle(m_approve, minutesText("requests.approve", minutes));
    // With 30 minutes asked for, the list is 15 and 60, so the middle button hides; with 45 all
    // three show.
    const QList<qint64> gives = RequestsModel::giveAmounts(minutes);
    for (qsizetype i = 0; i < m_gives.size(); ++i)
        m_gives[i]->setVisible(gives.contains(RequestsModel::amounts[i]));
    // Inert while the answer is on its way.
    const bool open = !index.data(RequestsModel::answeringRole).toBool();
    // All answers lock together, so a parent cannot decline while an approval is still on its way.
    m_approve->setEnabled(open);
    for (BigButton *give : std::as_const(m_gives))
        give->setEnabled(open);
    m_decline->setEnabled(open);
}

RequestsView::RequestsView(ParentConsole &console, QWidget *parent)
    : QWidget(parent)
    , m_model(console)
{
    // One card is made per row by this function, and each gets the same m_answerRows, which ties
    // the answer rows of the list together.
    auto *cards = new ModelRows(
        m_model, [this](const QPersistentModelIndex &index) { return new RequestCard(index, m_model, m_answerRows); },
        Theme::cardSpacing);
    cards->setPlaceholder(
        new Card(new TextLabel(text("requests.none"), Theme::TextStyle::body, Brand::muted), Theme::cardPadding));
    titledScrollPage(text("home.requests"), this)->addWidget(cards);
    settleScrollPage(this);
}

// The icon and labels are created without a parent; adding them to layouts installed on this row
// makes the row their owner.
HistoryRow::HistoryRow(const QPersistentModelIndex &index, QWidget *parent)
    : ModelRow(index, parent)
    , m_symbol(new CmIcon(QString(), Theme::iconSize))
    , m_title(new TextLabel(QString(), Theme::TextStyle::bodyStrong, Brand::ink))
    , m_state(new TextLabel(QString(), Theme::TextStyle::footnote, Brand::muted))
    , m_time(new TextLabel(QString(), Theme::TextStyle::footnote, Brand::muted))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::spacing);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(Theme::lineSpacing);
    labels->addWidget(m_title);
    labels->addWidget(m_state);
    // The stretch factor of 1 gives the labels all the width that the icon and the time leave
    // over.
    row->addLayout(labels, 1);
    // The time stands at the trailing edge, on one line.
    m_time->setWordWrap(false);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(m_time, 0, Qt::AlignTop);
}

void HistoryRow::refresh()
{
    const QModelIndex index = this->index();
    m_symbol->setName(CmIcon::nameForSymbol(index.data(HistoryModel::symbolRole).toString()));
    m_symbol->setColor(index.data(HistoryModel::colorRole).value<QColor>());
    m_title->setText(index.data().toString());
    m_state->setText(index.data(HistoryModel::stateRole).toString());
    // An invalid value means the entry has no time. It is passed on as absent rather than as an
    // empty string, so showText() can tell the two apart.
    const QVariant time = index.data(HistoryModel::timeRole);
    m_time->showText(time.isValid() ? std::optional(time.toString()) : std::nullopt);
}

// The row function captures nothing, as history rows only display and never call back into the
// model.
HistoryCard::HistoryCard(const HistoryModel &model, const std::optional<QString> &title, QWidget *parent)
    : QWidget(parent)
{
    auto *rows = new ModelRows(
        model, [](const QPersistentModelIndex &index) { return new HistoryRow(index); }, Theme::spacing);
    rows->setPlaceholder(new TextLabel(text("device.no_activity"), Theme::TextStyle::body, Brand::muted));
    headedCardColumn(this, title)->addWidget(rows);
}

HistoryView::HistoryView(ParentConsole &console, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
{
    // The model is filled before the card is built, so the page is settled with the entries the
    // console already has.
    refresh();
    // The page carries the title, so the card gets none.
    titledScrollPage(text("home.history"), this)->addWidget(new HistoryCard(m_model, std::nullopt));
    connect(&console, &ParentConsole::stateChanged, this, &HistoryView::refresh);
    settleScrollPage(this);
}

void HistoryView::refresh()
{
    // Joins each command with the name of its target device. Names are looked up again on every
    // state change, so a renamed device shows its new name on old entries too.
    QList<HistoryEntry> entries;
    for (const CommandHistoryItem &item : m_console.history())
        entries.append({item, m_console.deviceName(item.targetDeviceId)});
    m_model.setEntries(entries);
}

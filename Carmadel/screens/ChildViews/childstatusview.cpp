/*
 * Lays out the child's status screen once and afterwards only changes texts, colours and
 * visibility. The constructor builds every card, including those that do not apply yet, and
 * connects the console's `changed` signal to `refresh`, which maps the current status through
 * `ChildStatusModel::of` and writes the result into the widgets. Presses go the other way, to the
 * console, and the screen changes only when the console publishes again. `refresh` touches nearly
 * all the member widgets, so they must exist before its first call.
 */
#include "childstatusview.h"

#include "UI/linkbutton.h"
#include "UI/screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/mascot.h"
#include "UI/onlinedot.h"
#include "texts/mactext.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

using ScreenText::text;

// A card whose content spans its inner width, items centred.
Card *centredCard(QWidget *content, qreal padding)
{
    auto *card = new Card(content, padding);
    // An empty alignment makes the layout give the content the whole cell. With a centring flag it
    // would get only its hinted width, and wrapped text and wide buttons would not span the card.
    card->layout()->setAlignment(content, Qt::Alignment());
    return card;
}

// Starts empty because the text comes from `refresh`. Only the text is centred: the label itself
// keeps the full width of its layout cell.
TextLabel *centredLabel(Theme::TextStyle style, const QColor &color)
{
    auto *label = new TextLabel({}, style, color);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

ChildStatusView::ChildStatusView(ChildConsole &console, QWidget *parent)
    : QScrollArea(parent)
    , m_console(console)
{
    ViewKit::makeSeeThrough(this);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Width never scrolls: the page is resized to the viewport, so long texts have to wrap and the
    // screen grows downwards.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Placed while empty, as the page is laid out once the window is.
    auto *page = new QWidget;
    setWidget(page);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    // On a wide window the column stops at 620 and the centred row shares out the rest; a narrower
    // window gives the column less.
    column->setMaximumWidth(620);
    outer->addLayout(ViewKit::centredRow(column));
    // Takes the height left over, which keeps the cards at the top instead of spreading them down
    // a tall window.
    outer->addStretch();
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(Theme::statusMargin, Theme::statusMargin, Theme::statusMargin, Theme::statusMargin);
    stack->setSpacing(Theme::sectionSpacing);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(Theme::headerSpacing);
    header->addWidget(new Mascot(64), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(Theme::titleLineSpacing);
    m_title = new TextLabel({}, Theme::TextStyle::statusTitle, Brand::ink);
    texts->addWidget(m_title);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(Theme::smallSpacing);
    // Each dot has its lit state fixed when built, so a change of connection swaps which of the
    // two is visible.
    m_onlineDot = new OnlineDot(true);
    m_offlineDot = new OnlineDot(false);
    m_statusLine = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    statusRow->addWidget(m_onlineDot, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_offlineDot, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_statusLine, 1);
    texts->addLayout(statusRow);
    header->addLayout(texts, 1);
    stack->addLayout(header);

    // Status card.
    auto *status = new QWidget;
    auto *statusStack = new QVBoxLayout(status);
    statusStack->setContentsMargins(0, 0, 0, 0);
    statusStack->setSpacing(Theme::stackSpacing);
    // These names must be the ones `ChildStatusModel::of` puts in `icon`, since `refresh` compares
    // them with `name()`. With a name that differs, that state would show no icon.
    m_lockedIcon = new CmIcon(QStringLiteral("bedtime"), 40);
    m_freeIcon = new CmIcon(QStringLiteral("timer"), 40);
    for (CmIcon *icon : {m_lockedIcon, m_freeIcon}) {
        icon->setColor(Brand::coral);
        statusStack->addWidget(icon, 0, Qt::AlignHCenter);
    }
    m_headline = centredLabel(Theme::TextStyle::statusTitle, Brand::ink);
    m_countdown = centredLabel(Theme::TextStyle::countdown, Brand::green);
    // Kept on one line, so a running countdown cannot break in two and push the lines under it
    // down.
    m_countdown->setWordWrap(false);
    m_caption = centredLabel(Theme::TextStyle::body, Brand::muted);
    m_summary = centredLabel(Theme::TextStyle::body, Brand::muted);
    m_parentAction = centredLabel(Theme::TextStyle::bodyStrong, Brand::coralDark);
    m_closedApp = centredLabel(Theme::TextStyle::footnote, Brand::muted);
    // The order of this list is the order of the lines on the card, from the headline down to the
    // app closed last.
    for (QWidget *line : {m_headline, m_countdown, m_caption, m_summary, m_parentAction, m_closedApp})
        statusStack->addWidget(line);
    stack->addWidget(centredCard(status, 26));

    // Ask section: one of three cards.
    auto *askContent = new QWidget;
    auto *askStack = new QVBoxLayout(askContent);
    askStack->setContentsMargins(0, 0, 0, 0);
    askStack->setSpacing(Theme::stackSpacing);
    auto *askTitle = new TextLabel({}, Theme::TextStyle::headline, Brand::ink);
    // This title is fixed text, so the label is not kept as a member: hiding the card hides it
    // too.
    askTitle->setText(text("child.ask_title"));
    askStack->addWidget(askTitle);
    // Built without a title because the title names the minutes, which are known only from a
    // status.
    m_askButton = new BigButton(QString(), QStringLiteral("paperplane"), Brand::green, false, false);
    askStack->addWidget(m_askButton);
    m_askNote = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    askStack->addWidget(m_askNote);
    m_askCard = centredCard(askContent, 20);
    stack->addWidget(m_askCard);

    auto *waiting = new QWidget;
    auto *waitingRow = new QHBoxLayout(waiting);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->setSpacing(Theme::smallSpacing);
    CmIcon *clock = CmIcon::fromSymbol(QStringLiteral("clock"), 18);
    clock->setColor(Brand::green);
    waitingRow->addWidget(clock, 0, Qt::AlignVCenter);
    m_waitingText = new TextLabel({}, Theme::TextStyle::headline, Brand::green);
    waitingRow->addWidget(m_waitingText, 1);
    // Icon and text share a row here, so the card is built directly and the text takes the width
    // the icon leaves.
    m_waitingCard = new Card(waiting, 20);
    stack->addWidget(m_waitingCard);

    m_usedText = new TextLabel({}, Theme::TextStyle::body, Brand::muted);
    m_usedCard = centredCard(m_usedText, 20);
    stack->addWidget(m_usedCard);

    // Server notice.
    auto *rejected = new TextLabel({}, Theme::TextStyle::body, Brand::coral);
    // The notice never varies, so it is set once and `refresh` only shows or hides its card.
    rejected->setText(text("child.server_rejected"));
    m_serverCard = centredCard(rejected, 20);
    stack->addWidget(m_serverCard);
    m_keychainNote = new TextLabel({}, Theme::TextStyle::body, Brand::coral);
    m_keychainCard = centredCard(m_keychainNote, 20);
    stack->addWidget(m_keychainCard);

    m_parents = new LinkButton(text("child.for_parents"), QStringLiteral("person.2"), Brand::muted);
    stack->addWidget(m_parents, 0, Qt::AlignHCenter);
    page->setAutoFillBackground(false);

    connect(m_askButton, &QAbstractButton::clicked, this, &ChildStatusView::ask);
    // The press goes straight to the console, which decides what opens; this view keeps no state
    // for the gate.
    connect(m_parents, &QAbstractButton::clicked, &console, &ChildConsole::openParentMenu);
    connect(&console, &ChildConsole::changed, this, &ChildStatusView::refresh);
    // Fills the screen from the present status without waiting for a signal. It stands last
    // because it uses the widgets built above.
    refresh();
}

void ChildStatusView::ask()
{
    // The minutes asked for are the agent's at the moment of the press.
    m_console.askExtraTime(m_console.status().extraRequestMinutes);
}

// Reads the status once and works from that one model, so all parts of the screen agree with each
// other. `m_shown` keeps the same model for callers of `shown()`.
void ChildStatusView::refresh()
{
    const ChildStatusModel model = ChildStatusModel::of(m_console.status());
    m_shown = model;
    m_title->showText(model.title);
    // An empty optional equals neither true nor false, so without a value both dots are hidden;
    // with one, exactly one dot shows.
    m_onlineDot->setVisible(model.dot == true);
    m_offlineDot->setVisible(model.dot == false);
    m_statusLine->showText(model.statusLine);
    m_lockedIcon->setVisible(model.icon == m_lockedIcon->name());
    m_freeIcon->setVisible(model.icon == m_freeIcon->name());
    m_headline->showText(model.headline);
    m_countdown->showText(model.countdown);
    // Without a countdown the model's colour is a default, invalid `QColor`, so the label keeps
    // the colour it had.
    if (model.countdown)
        m_countdown->setColor(model.countdownColor);
    // The caption is a plain string in the model, so it is tied to the countdown here and passed
    // as no value when there is none.
    m_caption->showText(model.countdown ? std::optional(model.caption) : std::nullopt);
    m_summary->showText(model.summary);
    m_parentAction->showText(model.parentAction);
    m_closedApp->showText(model.closedApp);

    // The three cards exclude each other, as each tests for a different value. With `hidden` none
    // of the tests holds and the whole section disappears.
    m_askCard->setVisible(model.ask == ExtraAskRule::Show::button);
    m_waitingCard->setVisible(model.ask == ExtraAskRule::Show::pending);
    m_usedCard->setVisible(model.ask == ExtraAskRule::Show::usedToday);
    // `askText` serves all three cards, so the button takes it only in its own state; otherwise it
    // would get the waiting or used-today text. An unchanged title is not set again.
    if (model.ask == ExtraAskRule::Show::button && m_askButton->text() != model.askText)
        m_askButton->setText(model.askText);
    m_askNote->showText(model.askNote);
    // Both labels receive the text whatever the state, which does no harm because at most one of
    // their cards is visible.
    m_waitingText->showText(model.askText);
    m_usedText->showText(model.askText);
    m_serverCard->setVisible(model.serverNotice);
    m_keychainCard->setVisible(model.keychainNote.has_value());
    m_keychainNote->showText(model.keychainNote);
}

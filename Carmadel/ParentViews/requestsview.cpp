/*
 * Lays out two scrolling pages of the parent console: the waiting requests with their answer
 * buttons, and the command history. Both follow the same path: the constructor makes the page,
 * fills it through rebuild() and then settles its size, and later signals run rebuild() again,
 * which empties the column and makes every card or row anew. Answers go from a button to
 * RequestsModel, whose changed signal brings the page up to date.
 */
#include "requestsview.h"

#include "historyrowmodel.h"
#include "parentconsole.h"
#include "UI/viewkit.h"

#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/buttonrow.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "texts/mactext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString minutesText(const char *key, qint64 minutes)
{
    return MacText::t(QString::fromLatin1(key), {{QStringLiteral("a"), QString::number(minutes)}});
}

Card *textCard(const QString &text)
{
    return new Card(new TextLabel(text, Theme::TextStyle::body, Brand::muted), 20);
}

} // namespace

// The cards get a nested layout of their own, so that emptying `content` leaves the title above it
// and the stretch below it alone. The stretch keeps a few cards at the top instead of spreading
// them over the height. The result is the widget the column is installed on.
QWidget *titledScrollPage(const QString &title, QVBoxLayout *&content, QWidget *owner)
{
    QVBoxLayout *column = ViewKit::scrollColumn(owner, 24, 14);
    if (!title.isEmpty())
        column->addWidget(new TextLabel(title, Theme::TextStyle::largeTitle, Brand::ink));
    content = new QVBoxLayout;
    content->setSpacing(14);
    column->addLayout(content);
    column->addStretch();
    return column->parentWidget();
}

// Taking the page out and putting it back makes the scroll area measure it again, so this belongs
// after the first rebuild(). takeWidget() hands the page over without deleting it. Without a
// scroll area below `owner`, nothing happens.
void settleScrollPage(QWidget *owner)
{
    if (auto *scroll = owner->findChild<QScrollArea *>())
        scroll->setWidget(scroll->takeWidget());
}

RequestsView::RequestsView(ParentConsole &console, QWidget *parent)
    : QWidget(parent)
    , m_model(console)
{
    titledScrollPage(MacText::t(QStringLiteral("home.requests")), m_cards, this);
    // A click must not delete the button it came from: rebuilds wait for the
    // event loop.
    connect(&m_model, &RequestsModel::changed, this, &RequestsView::rebuild, Qt::QueuedConnection);
    rebuild();
    settleScrollPage(this);
}

void RequestsView::rebuild()
{
    ViewKit::clear(m_cards);
    const QList<ExtraTimeRequest> requests = m_model.requests();
    if (requests.isEmpty())
        m_cards->addWidget(textCard(MacText::t(QStringLiteral("requests.none"))));
    for (const ExtraTimeRequest &request : requests)
        m_cards->addWidget(requestCard(request));
}

// Builds one card, its buttons in the order approve, other amounts, deny. A request for 30 minutes
// gets approve 30, give 15, give 60 and deny; one for 45 gets three give buttons.
QWidget *RequestsView::requestCard(const ExtraTimeRequest &request)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TextLabel(MacText::t(QStringLiteral("parent.req_body"),
                                                {{QStringLiteral("a"), request.deviceName},
                                                 {QStringLiteral("b"), QString::number(request.minutes)}}), Theme::TextStyle::callout, Brand::ink));

    auto *row = new ButtonRow;
    // Read once per build: answer() emits changed() both when an answer leaves and when it is
    // back, and the rebuilt card then has its buttons disabled or enabled again.
    const bool enabled = !m_model.answering(request.id);
    const auto add = [&](BigButton *button, bool approve, std::optional<qint64> minutes) {
        button->setEnabled(enabled);
        // The request is captured by value, because the list it came from is gone once rebuild()
        // returns.
        connect(button, &BigButton::clicked, this,
                [this, request, approve, minutes] { m_model.answer(request, approve, minutes); });
        row->addButton(button);
    };
    // No minutes means the amount asked for; the give buttons below name theirs.
    add(new BigButton(minutesText("requests.approve", request.minutes), QStringLiteral("checkmark.circle"),
                      Brand::green, true, false),
        true, std::nullopt);
    for (const qint64 amount : RequestsModel::giveAmounts(request.minutes))
        add(new BigButton(minutesText("requests.give", amount), QStringLiteral("plus.circle"), Brand::green, false,
                          false),
            true, amount);
    add(new BigButton(MacText::t(QStringLiteral("requests.deny")), QStringLiteral("xmark.circle"), Brand::coral, false,
                      false),
        false, std::nullopt);
    column->addWidget(row);
    return new Card(content, Theme::cardPadding);
}

HistoryView::HistoryView(ParentConsole &console, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
{
    QVBoxLayout *content = nullptr;
    titledScrollPage(MacText::t(QStringLiteral("home.history")), content, this);
    auto *inner = new QWidget;
    m_rows = new QVBoxLayout(inner);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    content->addWidget(new Card(inner, 20));
    // A direct connection will do here, unlike in RequestsView: the rows hold only a symbol and
    // labels, so no click can be under way in a widget that rebuild() removes.
    connect(&console, &ParentConsole::stateChanged, this, &HistoryView::rebuild);
    rebuild();
    settleScrollPage(this);
}

void HistoryView::rebuild()
{
    ViewKit::clear(m_rows);
    const QList<CommandHistoryItem> history = m_console.history();
    if (history.isEmpty())
        m_rows->addWidget(
            new TextLabel(MacText::t(QStringLiteral("device.no_activity")), Theme::TextStyle::body, Brand::muted));
    // Device names are looked up at each rebuild, so a row shows the name the console gives at
    // that moment.
    for (const CommandHistoryItem &item : history)
        m_rows->addWidget(new HistoryRow(item, m_console.deviceName(item.targetDeviceId)));
}

HistoryRow::HistoryRow(const CommandHistoryItem &item, const std::optional<QString> &deviceName, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const HistoryRowModel::Icon icon = HistoryRowModel::icon(item.state);
    auto *symbol = CmIcon::fromSymbol(icon.symbol, Theme::iconSize);
    symbol->setColor(icon.color);
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto *labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(new TextLabel(HistoryRowModel::title(item, deviceName), Theme::TextStyle::bodyStrong, Brand::ink));
    labels->addWidget(new TextLabel(HistoryRowModel::stateLabel(item), Theme::TextStyle::footnote, Brand::muted));
    // The stretch of 1 gives the labels the spare width and pushes the time to the edge.
    row->addLayout(labels, 1);
    // The time stands at the trailing edge, on one line.
    if (const auto time = HistoryRowModel::timeText(item)) {
        auto *when = new TextLabel(*time, Theme::TextStyle::footnote, Brand::muted);
        when->setWordWrap(false);
        when->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(when, 0, Qt::AlignTop);
    }
}

/*
 * Builds the cards of a device's page once, in their constructors; later calls change only texts,
 * colours and visibility, plus a hint label when a record needs more of them than before. The
 * header, status, schedule and apps cards are filled through setters and keep no model, though the
 * first two use its static functions to word a record. The quick actions do hold the model: a
 * click calls it, and refresh() reads back which buttons to offer. Rename, remove and schedule
 * clicks leave as signals for the owner to answer. Labels start empty, so the owner has to fill
 * the cards after building them.
 */
#include "devicedetailcards.h"

#include "devicedetailmodel.h"
#include "requestsview.h"

#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/buttonrow.h"
#include "UI/cmicon.h"
#include "UI/icondisc.h"
#include "UI/linkbutton.h"
#include "UI/pill.h"
#include "UI/screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"
#include "texts/vietlabels.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// A card's title after its symbol.
QHBoxLayout *titleRow(const QString &title, const QString &symbol)
{
    // The row has no parent yet. The caller must add it to a card's layout, which then takes over
    // the row and the widgets in it.
    auto *row = new QHBoxLayout;
    row->setSpacing(Theme::smallSpacing);
    auto *icon = CmIcon::fromSymbol(symbol, Theme::iconSize);
    icon->setColor(Brand::ink);
    row->addWidget(icon);
    // The stretch of 1 gives the title all the width the symbol leaves.
    row->addWidget(new TextLabel(title, Theme::TextStyle::headline, Brand::ink), 1);
    return row;
}

} // namespace

DeviceHeader::DeviceHeader(const QString &removeLabel, QWidget *parent)
    : QWidget(parent)
    , m_icon(new IconDisc(QString(), Theme::headerDiscSize, Theme::headerIconSize))
    , m_name(new TextLabel(QString(), Theme::TextStyle::largeTitle, Brand::ink))
    , m_platform(new TextLabel(QString(), Theme::TextStyle::body, Brand::muted))
    , m_online(new Pill(text("device.online"), Brand::green, Brand::cream))
    , m_offline(new Pill(text("device.offline"), Brand::muted, Brand::cream))
{
    // Both pills are laid out side by side and stay there; setDevice() hides one of them. The name
    // column takes the stretch, so the two buttons end up at the trailing edge.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::cardSpacing);
    row->addWidget(m_icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(Theme::smallSpacing);
    names->addWidget(m_name);
    auto *line = new QHBoxLayout;
    line->setSpacing(Theme::smallSpacing);
    line->addWidget(m_platform);
    line->addWidget(m_online);
    line->addWidget(m_offline);
    line->addStretch();
    names->addLayout(line);
    row->addLayout(names, 1);
    // In a narrow window or a long language their texts wrap: they may be
    // narrower than their one-line texts.
    auto *rename = new LinkButton(text("device.rename"), QStringLiteral("pencil"), Brand::ink, nullptr, true);
    auto *remove = new LinkButton(removeLabel, QStringLiteral("trash"), Brand::coralDark, nullptr, true);
    for (LinkButton *button : {rename, remove}) {
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(rename, &LinkButton::clicked, this, &DeviceHeader::renameRequested);
    connect(remove, &LinkButton::clicked, this, &DeviceHeader::removeRequested);
}

// Writes every changing part from the one record, so no part keeps a value of the device shown
// before. The two pills get opposite visibility, which leaves exactly one of them showing.
void DeviceHeader::setDevice(const FamilyDevice &device)
{
    m_icon->setSymbol(DeviceDetailModel::platformSymbol(device.platform));
    m_name->setText(device.name);
    m_platform->setText(VietLabels::platform(device.platform));
    m_online->setVisible(device.liveOnline);
    m_offline->setVisible(!device.liveOnline);
}

StatusCard::StatusCard(QWidget *parent)
    : QWidget(parent)
    , m_state(new TextLabel(QString(), Theme::TextStyle::title, Brand::green))
    , m_time(new TextLabel(QString(), Theme::TextStyle::subheadline, Brand::ink))
    , m_left(new QVBoxLayout)
    , m_used(new TextLabel(QString(), Theme::TextStyle::title, Brand::ink))
{
    // This row and the columns in it belong to no widget until the last line of the constructor
    // adds them to the card. Qt then makes the labels children of the card, so a label left out of
    // these layouts would have no owner.
    auto *row = new QHBoxLayout;
    row->setSpacing(Theme::sectionSpacing);
    m_left->setSpacing(Theme::smallSpacing);
    m_left->addWidget(m_state);
    m_left->addWidget(m_time);
    row->addLayout(m_left, 1);
    // The time used today stands at the trailing edge.
    auto *right = new QVBoxLayout;
    right->setSpacing(Theme::smallSpacing);
    auto *used = new TextLabel(text("device.used_today"), Theme::TextStyle::footnote, Brand::muted);
    for (TextLabel *label : {used, m_used}) {
        label->setAlignment(Qt::AlignRight);
        right->addWidget(label);
    }
    right->addStretch();
    row->addLayout(right);
    cardColumn(this, 0)->addLayout(row);
}

// Fills the card from a record, with the countdown worked out for `now`. It goes through
// setTimeLine(), the same path the clock uses, so both write the line in one way.
void StatusCard::setDevice(const FamilyDevice &device, Date now)
{
    m_state->setText(DeviceDetailModel::stateTitle(device));
    // A missing lock state compares unequal to LOCKED, so an unknown state is drawn in green too.
    m_state->setColor(device.lockState == u"LOCKED" ? Brand::coral : Brand::green);
    setTimeLine(DeviceDetailModel::timeLine(device, now));
    const QStringList hints = DeviceDetailModel::hints(device);
    // The list of hint labels grows to the largest number needed so far and never shrinks. New
    // labels are appended to m_left, which keeps them below the time line and in the order of the
    // hints.
    while (m_hints.size() < hints.size()) {
        m_hints.append(new TextLabel(QString(), Theme::TextStyle::footnote, Brand::muted));
        m_left->addWidget(m_hints.constLast());
    }
    // Runs over the labels, not the hints, so left-over labels are cleared as well. After a record
    // with two hints, one with a single hint gives label 0 its text and label 1 nullopt.
    for (qsizetype i = 0; i < m_hints.size(); ++i)
        m_hints[i]->showText(i < hints.size() ? std::optional(hints[i]) : std::nullopt);
    m_used->setText(DeviceDetailModel::usedToday(device));
}

void StatusCard::setTimeLine(const std::optional<QString> &line)
{
    m_time->showText(line);
}

QuickActions::QuickActions(DeviceDetailModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_enable(new BigButton(text("limit.enable"), QStringLiteral("shield"), Brand::coral, true, false))
    , m_disable(new BigButton(text("limit.disable"), QStringLiteral("shield.slash"), Brand::green, true, false))
    , m_lockNow(new BigButton(text("limit.lock_now"), QStringLiteral("lock"), Brand::coral, false, false))
{
    QVBoxLayout *column = cardColumn(this, Theme::spacing);
    column->addWidget(new TextLabel(text("device.quick"), Theme::TextStyle::headline, Brand::ink));
    // The focus proxy is used without a check and nothing else in this constructor sets one, so
    // this line has to stay below cardColumn().
    focusProxy()->setAccessibleName(text("device.quick"));
    auto *limits = new ButtonRow;
    for (BigButton *button : {m_enable, m_disable, m_lockNow})
        limits->addButton(button);
    m_lockNow->setToolTip(text("limit.lock_now_help"));
    // Both primary buttons call the same slot. The model picks the command from its own state at
    // the click, not from which button was pressed.
    connect(m_enable, &BigButton::clicked, &m_model, &DeviceDetailModel::pressPrimary);
    connect(m_disable, &BigButton::clicked, &m_model, &DeviceDetailModel::pressPrimary);
    connect(m_lockNow, &BigButton::clicked, &m_model, &DeviceDetailModel::lockNow);
    column->addWidget(limits);
    column->addWidget(amountRow("common.plus_min", QStringLiteral("plus.circle"), Brand::green,
                                [this](int minutes) { m_model.add(minutes); }));
    // Only this row is kept in a member, because refresh() hides it at times; the row that gives
    // minutes is not touched again.
    m_takeBack = amountRow("common.minus_min", QStringLiteral("minus.circle"), Brand::coral,
                           [this](int minutes) { m_model.takeBack(minutes); });
    column->addWidget(m_takeBack);
}

// Makes one button for each entry of DeviceDetailModel::amounts, here 15, 30 and 60. The number
// goes into the text of `key` as argument "a", so both rows share this code and differ in key,
// symbol, colour and action.
ButtonRow *QuickActions::amountRow(const char *key, const QString &symbol, const QColor &tint,
                                   const std::function<void(int)> &action)
{
    auto *row = new ButtonRow(&m_rows);
    for (const int minutes : DeviceDetailModel::amounts) {
        auto *button
            = new BigButton(text(key, {{QStringLiteral("a"), QString::number(minutes)}}), symbol, tint, false, false);
        // `action` and `minutes` are copied into the connection, since both are gone when this
        // function returns. The 30 button of the first row thus ends in m_model.add(30). `action`
        // also reaches this card, which is sound because the button sending the signal lives
        // inside the card.
        connect(button, &BigButton::clicked, &m_model, [action, minutes] { action(minutes); });
        row->addButton(button);
    }
    return row;
}

void QuickActions::refresh()
{
    // A button that goes hands the keyboard to the one that takes its place,
    // else to the card: never to the next grant in the Tab order.
    ViewKit::FocusLanding landing(this, this);
    // The pair is named in both directions because either button can be the one that goes.
    landing.setReplacement(m_enable, m_disable);
    landing.setReplacement(m_disable, m_enable);
    // The decision is read once, so the three buttons describe the same moment. `primary` holds a
    // single value, so enable and disable are never shown together.
    const LimitButtons::Decision decision = m_model.buttons();
    m_enable->setVisible(decision.primary == LimitButtons::Primary::enable);
    m_disable->setVisible(decision.primary == LimitButtons::Primary::disable);
    m_lockNow->setVisible(decision.showLockNow);
    m_takeBack->setVisible(m_model.takeBackShown());
}

ScheduleCard::ScheduleCard(QWidget *parent)
    : QWidget(parent)
    , m_line(new TextLabel(QString(), Theme::TextStyle::body, Brand::muted))
{
    QVBoxLayout *column = cardColumn(this, Theme::smallSpacing);
    column->addLayout(titleRow(text("schedule.title"), QStringLiteral("calendar")));
    column->addWidget(m_line);
    auto *edit = new BigButton(text("schedule.edit"), std::nullopt, Brand::coral, false, false);
    // The card only passes the click on; it has no record to open an editor with.
    connect(edit, &BigButton::clicked, this, &ScheduleCard::editRequested);
    column->addWidget(edit);
}

void ScheduleCard::setLine(const QString &line)
{
    m_line->setText(line);
}

AppsCard::AppsCard(QWidget *parent)
    : QWidget(parent)
    , m_mode(new TextLabel(QString(), Theme::TextStyle::body, Brand::ink))
    , m_names(new TextLabel(QString(), Theme::TextStyle::body, Brand::muted))
    , m_where(new TextLabel(QString(), Theme::TextStyle::body, Brand::muted))
{
    QVBoxLayout *column = cardColumn(this, Theme::smallSpacing);
    column->addLayout(titleRow(text("apps.limited"), QStringLiteral("square.grid.2x2")));
    column->addWidget(m_mode);
    column->addWidget(m_names);
    column->addWidget(m_where);
    // Starts without mode and names, the same state the model reports until the device's app list
    // has loaded.
    setLines(std::nullopt, std::nullopt, QString());
}

// Mode and names may be missing and then get nullopt, while `where` always has a text. All three
// are set on each call, so a list that disappears takes its old lines with it.
void AppsCard::setLines(const std::optional<QString> &mode, const std::optional<QString> &names, const QString &where)
{
    m_mode->showText(mode);
    m_names->showText(names);
    m_where->setText(where);
}

/*
 * Shows one device from DeviceDetailModel and turns clicks into calls on that model. A change in
 * the model, the console or the app queues one rebuild(), which empties the column and builds the
 * cards again; the display clock goes to refreshTime(), which as a rule changes just the text of
 * m_time. statusCard() sets m_time anew on each rebuild, so widget pointers must not be kept
 * across one. Removal first asks for confirmation, and the model can ask for the parent PIN
 * through selfPinRequested().
 */
#include "devicedetailview.h"

#include "consoleapp.h"
#include "parentconsole.h"
#include "parentsheets.h"
#include "requestsview.h"
#include "screentext.h"
#include "UI/textlabel.h"
#include "UI/theme.h"
#include "UI/viewkit.h"

#include "UI/bigbutton.h"
#include "UI/brand.h"
#include "UI/buttonrow.h"
#include "UI/card.h"
#include "UI/cmicon.h"
#include "UI/confirmation.h"
#include "UI/sheetpresenter.h"
#include "UI/textprompt.h"
#include "UI/theme.h"
#include "UI/pill.h"
#include "rules/carmadelfeatures.h"
#include "texts/vietlabels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using ScreenText::text;

namespace {

// Makes an empty card body and returns its layout. content is an output the caller must still hand
// to a Card, since the widget has no parent yet.
QVBoxLayout *cardColumn(QWidget *&content, int spacing)
{
    content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

DeviceDetailView::DeviceDetailView(ParentConsole &console, ConsoleApp &app, const FamilyDevice &device, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_app(app)
    , m_model(console, app, device)
{
    // Fills in m_column, which rebuild() needs.
    titledScrollPage(QString(), m_column, this);
    // A click must not delete the button it came from: rebuilds wait for the
    // event loop, and several changes make one rebuild.
    const auto queueRebuild = [this] {
        // exchange() sets the flag and tells whether it was already set: of three signals in one
        // turn, the first queues the call and the other two return here.
        if (std::exchange(m_rebuildQueued, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the rebuild, so a change signalled while the cards are being
                // built queues another one.
                m_rebuildQueued = false;
                rebuild();
            },
            Qt::QueuedConnection);
    };
    connect(&m_model, &DeviceDetailModel::changed, this, queueRebuild);
    connect(&console, &ParentConsole::stateChanged, this, queueRebuild);
    connect(&app, &ConsoleApp::changed, this, queueRebuild);
    // The clock has its own path; a rebuild queued for each tick would keep replacing buttons and
    // cards under the parent's hand.
    connect(&console, &ParentConsole::nowChanged, this, &DeviceDetailView::refreshTime);
    connect(&m_model, &DeviceDetailModel::selfPinRequested, this, &DeviceDetailView::presentSelfPin);
    rebuild();
    settleScrollPage(this);
}

void DeviceDetailView::rebuild()
{
    // The widgets of the last build go here, m_time among them, so nothing may use m_time until
    // statusCard() has set it again.
    ViewKit::clear(m_column);
    m_column->setSpacing(18);
    m_column->addWidget(header());
    m_column->addWidget(statusCard());
    m_column->addWidget(actions());
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    // With schedules switched off, the apps card takes the whole row.
    if (CarmadelFeatures::scheduleEnabled())
        row->addWidget(scheduleCard());
    row->addWidget(appsCard());
    m_column->addLayout(row);
    m_column->addWidget(activityCard());
}

void DeviceDetailView::refreshTime()
{
    // Only the countdown follows the clock; nothing is rebuilt.
    const auto line = DeviceDetailModel::timeLine(m_model.device(), m_console.now());
    // A countdown that starts or ends needs the card rebuilt; only a changed text is set in place.
    // isVisibleTo(this) asks whether the label is hidden within this view, so a hidden page does
    // not look like a missing countdown.
    if (!m_time || line.has_value() != m_time->isVisibleTo(this)) {
        rebuild();
        return;
    }
    if (line)
        m_time->setText(*line);
}

QWidget *DeviceDetailView::header()
{
    const FamilyDevice &device = m_model.device();
    auto *widget = new QWidget;
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *icon = CmIcon::fromSymbol(DeviceDetailModel::platformSymbol(device.platform), 30);
    icon->setColor(Brand::green);
    row->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(new TextLabel(device.name, Theme::TextStyle::largeTitle, Brand::ink));
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new TextLabel(VietLabels::platform(device.platform), Theme::TextStyle::body, Brand::muted));
    line->addWidget(device.liveOnline ? new Pill(text("device.online"), Brand::green)
                                      : new Pill(text("device.offline"), Qt::gray));
    line->addStretch();
    names->addLayout(line);
    // Stretch 1 gives the names the spare width and keeps the two buttons at the right edge.
    row->addLayout(names, 1);
    auto *rename = ViewKit::linkButton(text("device.rename"), 13, QFont::Normal, Brand::ink);
    ViewKit::setIcon(rename, QStringLiteral("pencil"), 16, Brand::ink);
    auto *remove = ViewKit::linkButton(m_model.removeLabel(), 13, QFont::Normal, Brand::coralDark);
    ViewKit::setIcon(remove, QStringLiteral("trash"), 16, Brand::coralDark);
    row->addWidget(rename);
    row->addWidget(remove);
    connect(rename, &QPushButton::clicked, this, &DeviceDetailView::askRename);
    connect(remove, &QPushButton::clicked, this, &DeviceDetailView::askRemove);
    return widget;
}

QWidget *DeviceDetailView::statusCard()
{
    const FamilyDevice &device = m_model.device();
    auto *widget = new QWidget;
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    // Only the exact value LOCKED is shown in coral; another state, an unknown one included, is
    // green.
    left->addWidget(new TextLabel(DeviceDetailModel::stateTitle(device), Theme::TextStyle::title, device.lockState == u"LOCKED" ? Brand::coral : Brand::green));
    m_time = new TextLabel(QString(), Theme::TextStyle::subheadline, Brand::ink);
    const auto line = DeviceDetailModel::timeLine(device, m_console.now());
    // Without a countdown the label is still made, just hidden, so that refreshTime() has one to
    // compare with.
    m_time->setText(line.value_or(QString()));
    m_time->setVisible(line.has_value());
    left->addWidget(m_time);
    for (const QString &hint : DeviceDetailModel::hints(device))
        left->addWidget(new TextLabel(hint, Theme::TextStyle::footnote, Brand::muted));
    row->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(new TextLabel(text("device.used_today"), Theme::TextStyle::footnote, Brand::muted), 0, Qt::AlignRight);
    right->addWidget(new TextLabel(DeviceDetailModel::usedToday(device), Theme::TextStyle::title, Brand::ink), 0,
                     Qt::AlignRight);
    right->addStretch();
    row->addLayout(right);
    return new Card(widget, 20);
}

QWidget *DeviceDetailView::actions()
{
    QWidget *content = nullptr;
    QVBoxLayout *column = cardColumn(content, 12);
    column->addWidget(new TextLabel(text("device.quick"), Theme::TextStyle::headline, Brand::ink));

    const LimitButtons::Decision decision = m_model.buttons();
    auto *first = new ButtonRow;
    // The look follows the decision taken at build time, but both forms call the same
    // pressPrimary(), and the view passes no hint of which one was shown.
    auto *primary = decision.primary == LimitButtons::Primary::enable
        ? new BigButton(text("limit.enable"), QStringLiteral("shield"), Brand::coral, true, false)
        : new BigButton(text("limit.disable"), QStringLiteral("shield.slash"), Brand::green, true, false);
    connect(primary, &BigButton::clicked, &m_model, &DeviceDetailModel::pressPrimary);
    first->addButton(primary);
    if (decision.showLockNow) {
        auto *lock = new BigButton(text("limit.lock_now"), QStringLiteral("lock"), Brand::coral, false, false);
        lock->setToolTip(text("limit.lock_now_help"));
        connect(lock, &BigButton::clicked, &m_model, &DeviceDetailModel::lockNow);
        first->addButton(lock);
    }
    column->addWidget(first);

    // Builds a row with one button for each amount; action points to a model method that takes
    // minutes. If amounts holds 15, the text gets "15" for its placeholder a, and a click calls
    // that method with 15.
    const auto amountRow = [&](const char *key, const char *symbol, const QColor &tint, auto action) {
        auto *row = new ButtonRow;
        for (const int minutes : DeviceDetailModel::amounts) {
            auto *button = new BigButton(text(key, {{QStringLiteral("a"), QString::number(minutes)}}),
                                         QString::fromLatin1(symbol), tint, false, false);
            // action and minutes are copied into the lambda because the click comes after this
            // loop and the helper have ended.
            connect(button, &BigButton::clicked, &m_model, [this, action, minutes] { (m_model.*action)(minutes); });
            row->addButton(button);
        }
        column->addWidget(row);
    };
    amountRow("common.plus_min", "plus.circle", Brand::green, &DeviceDetailModel::add);
    if (m_model.takeBackShown())
        amountRow("common.minus_min", "minus.circle", Brand::coral, &DeviceDetailModel::takeBack);
    return new Card(content, 20);
}

QWidget *DeviceDetailView::scheduleCard()
{
    QWidget *content = nullptr;
    QVBoxLayout *column = cardColumn(content, 8);
    column->addWidget(new TextLabel(text("schedule.title"), Theme::TextStyle::headline, Brand::ink));
    column->addWidget(new TextLabel(m_model.scheduleLine(), Theme::TextStyle::body, Brand::muted));
    auto *edit = new BigButton(text("schedule.edit"), std::nullopt, Brand::coral, false, false);
    // The device is read at the click, not when the card was built, so the editor opens with the
    // newest record.
    connect(edit, &BigButton::clicked, this,
            [this] { m_sheets.present(new ScheduleEditorSheet(m_console, m_model.device(), this)); });
    column->addWidget(edit);
    return new Card(content, 20);
}

QWidget *DeviceDetailView::appsCard()
{
    QWidget *content = nullptr;
    QVBoxLayout *column = cardColumn(content, 8);
    column->addWidget(new TextLabel(text("apps.limited"), Theme::TextStyle::headline, Brand::ink));
    // The mode and the names may each be missing; the card leaves that line out and keeps the
    // rest.
    if (const auto mode = m_model.appsModeLine())
        column->addWidget(new TextLabel(*mode, Theme::TextStyle::body, Brand::ink));
    if (const auto names = m_model.appsNamesLine())
        column->addWidget(new TextLabel(*names, Theme::TextStyle::body, Brand::muted));
    column->addWidget(new TextLabel(text("apps.this_device_only"), Theme::TextStyle::body, Brand::muted));
    return new Card(content, 20);
}

QWidget *DeviceDetailView::activityCard()
{
    QWidget *content = nullptr;
    QVBoxLayout *column = cardColumn(content, 10);
    column->addWidget(new TextLabel(text("device.recent"), Theme::TextStyle::headline, Brand::ink));
    const QList<CommandHistoryItem> recent = m_model.recent();
    if (recent.isEmpty())
        column->addWidget(new TextLabel(text("device.no_activity"), Theme::TextStyle::body, Brand::muted));
    for (const CommandHistoryItem &item : recent)
        column->addWidget(new HistoryRow(item, std::nullopt));
    return new Card(content, 20);
}

void DeviceDetailView::askRename()
{
    const QString name = m_model.device().name;
    auto *prompt = new TextPrompt(text("device.rename_title"), text("device.rename_body", {{QStringLiteral("a"), name}}),
                                  text("device.new_name"), this);
    // Starting from the current name lets the parent correct it instead of typing it anew.
    prompt->setText(name);
    prompt->setButtonTexts(text("device.save_name"), text("common.cancel"));
    connect(prompt, &TextPrompt::submitted, &m_model, &DeviceDetailModel::rename);
    prompt->open();
}

void DeviceDetailView::askRemove()
{
    // There are two ways out. When removal means leaving the family, the confirmation leads to the
    // PIN prompt and then to the model's leave(); otherwise the confirmation alone is enough and
    // remove() runs at once.
    if (m_model.removeLeavesFamily()) {
        Confirmation::askDestructive(this, m_model.leaveTitle(), text("gate.leave_body"), text("gate.leave_button"),
                                     text("gate.cancel"), [this] { askLeavePin(); });
        return;
    }
    Confirmation::askDestructive(this, text("device.delete_q", {{QStringLiteral("a"), m_model.device().name}}),
                                 text("device.delete_body"), text("device.delete_btn"), text("common.cancel"),
                                 [this] { m_model.remove(); });
}

void DeviceDetailView::askLeavePin()
{
    // Second step of leaving the family: leave() is called when this prompt is submitted, so
    // cancelling it ends the matter without that call.
    auto *prompt
        = new TextPrompt(text("device.remove_this"), text("device.remove_this_pin"), text("gate.pin_placeholder"), this);
    prompt->setSecret(true);
    prompt->setButtonTexts(text("gate.leave_button"), text("gate.cancel"));
    // The PIN leaves the field as soon as it is taken.
    connect(prompt, &TextPrompt::submitted, &m_model, &DeviceDetailModel::leave);
    prompt->open();
}

void DeviceDetailView::presentSelfPin()
{
    auto *sheet = new UserPinSheet(m_console, text("self.verify_first"), true, this);
    // This one runs within the signal, while selfPinClosed() is queued, so the model learns of a
    // verified PIN before it hears that the sheet is gone. A cancelled sheet sends just the
    // second.
    connect(sheet, &UserPinSheet::verified, &m_model, &DeviceDetailModel::selfPinVerified);
    // The held command goes once the sheet has finished closing.
    connect(sheet, &QDialog::finished, &m_model, &DeviceDetailModel::selfPinClosed, Qt::QueuedConnection);
    m_sheets.present(sheet);
}


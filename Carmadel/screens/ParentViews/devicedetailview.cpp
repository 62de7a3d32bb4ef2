/*
 * Puts the cards of one device's page together and connects them to the model it owns. Changes in
 * the model, the console or the app lead to refresh(), which fills every card again; a tick of the
 * display clock takes the shorter refreshTime(). In the other direction, the header's requests
 * open dialogs whose answers go to the model, and the model's request for a PIN opens a sheet that
 * reports back to it. The view itself sends no command and only decides which question to ask.
 */
#include "devicedetailview.h"

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"
#include "devicedetailcards.h"
#include "parentsheets.h"
#include "requestsview.h"

#include "UI/confirmation.h"
#include "UI/screentext.h"
#include "UI/textlabel.h"
#include "UI/textprompt.h"
#include "UI/theme.h"
#include "rules/carmadelfeatures.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using ScreenText::text;

// The header and the quick actions use m_model while they are being built. Members are initialised
// in the order of their declaration, so m_model has to be declared before both.
DeviceDetailView::DeviceDetailView(ParentConsole &console, ConsoleApp &app, const FamilyDevice &device, QWidget *parent)
    : QWidget(parent)
    , m_console(console)
    , m_model(console, app, device)
    , m_header(new DeviceHeader(m_model.removeLabel()))
    , m_status(new StatusCard)
    , m_actions(new QuickActions(m_model))
    , m_apps(new AppsCard)
{
    QVBoxLayout *column = titledScrollPage(QString(), this);
    column->setSpacing(Theme::sectionSpacing);
    column->addWidget(m_header);
    column->addWidget(m_status);
    column->addWidget(m_actions);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(Theme::cardSpacing);
    // m_schedule is created only in this branch, which is why refresh() tests it before use.
    if (CarmadelFeatures::scheduleEnabled()) {
        m_schedule = new ScheduleCard;
        // The record is read at the click, so the editor opens with the newest one and not with
        // that of construction time.
        connect(m_schedule, &ScheduleCard::editRequested, this,
                [this] { m_sheets.present(new ScheduleEditorSheet(m_console, m_model.device(), this)); });
        cards->addWidget(m_schedule);
    }
    cards->addWidget(m_apps);
    column->addLayout(cards);
    column->addWidget(new HistoryCard(m_recent, text("device.recent")));

    connect(m_header, &DeviceHeader::renameRequested, this, &DeviceDetailView::askRename);
    connect(m_header, &DeviceHeader::removeRequested, this, &DeviceDetailView::askRemove);
    connect(&m_model, &DeviceDetailModel::changed, this, &DeviceDetailView::refresh);
    connect(&console, &ParentConsole::stateChanged, this, &DeviceDetailView::refresh);
    connect(&app, &ConsoleApp::changed, this, &DeviceDetailView::refresh);
    connect(&console, &ParentConsole::nowChanged, this, &DeviceDetailView::refreshTime);
    connect(&m_model, &DeviceDetailModel::selfPinRequested, this, &DeviceDetailView::presentSelfPin);
    // The connections react only to later changes, so the first fill is called by hand.
    // settleScrollPage() follows it, when the cards already hold their texts.
    refresh();
    settleScrollPage(this);
}

QLabel *DeviceDetailView::timeLabel() const
{
    return m_status->timeLabel();
}

// Reads everything afresh from the model and console, so it can follow any of the three signals
// without knowing what changed.
void DeviceDetailView::refresh()
{
    const FamilyDevice &device = m_model.device();
    m_header->setDevice(device);
    m_status->setDevice(device, m_console.now());
    m_actions->refresh();
    if (m_schedule)
        m_schedule->setLine(m_model.scheduleLine());
    m_apps->setLines(m_model.appsModeLine(), m_model.appsNamesLine(), m_model.appsWhereLine());
    QList<HistoryEntry> recent;
    for (const CommandHistoryItem &item : m_model.recent())
        recent.append({item, std::nullopt});
    m_recent.setEntries(recent);
}

// Time alone can change the countdown and the offered buttons, since this computer's lock state is
// asked for the current moment. The other cards are left as they are between records.
void DeviceDetailView::refreshTime()
{
    m_status->setTimeLine(DeviceDetailModel::timeLine(m_model.device(), m_console.now()));
    m_actions->refresh();
}

void DeviceDetailView::askRename()
{
    const QString name = m_model.device().name;
    auto *prompt
        = new TextPrompt(text("device.rename_title"), text("device.rename_body", {{QStringLiteral("a"), name}}),
                         text("device.new_name"), this);
    // The field starts with the current name, so a small correction needs no retyping.
    prompt->setText(name);
    prompt->setButtonTexts(text("device.save_name"), text("common.cancel"));
    connect(prompt, &TextPrompt::submitted, &m_model, &DeviceDetailModel::rename);
    prompt->open();
}

void DeviceDetailView::askRemove()
{
    // Two ways out. A computer holding a child identity asks for confirmation, then for the PIN,
    // and ends in leave(). All other devices, including this computer without such an identity,
    // need only the confirmation and end in remove().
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
    auto *prompt = new TextPrompt(text("device.remove_this"), text("device.remove_this_pin"),
                                  text("gate.pin_placeholder"), this);
    prompt->setSecret(true);
    prompt->setButtonTexts(text("gate.leave_button"), text("gate.cancel"), ActionButton::Role::destructive);
    // The PIN leaves the field as soon as it is taken.
    connect(prompt, &TextPrompt::submitted, &m_model, &DeviceDetailModel::leave);
    // The prompt does not judge the PIN; leave() reports a wrong one as a banner.
    prompt->open();
}

void DeviceDetailView::presentSelfPin()
{
    auto *sheet = new UserPinSheet(m_console, text("self.verify_first"), true, this);
    // Verifying only sets a mark. The finished signal comes for a cancelled sheet too, and
    // selfPinClosed() then finds no mark and drops the command. The mark is set directly and the
    // closing is queued, so they arrive in the right order.
    connect(sheet, &UserPinSheet::verified, &m_model, &DeviceDetailModel::selfPinVerified);
    // The held command goes once the sheet has finished closing.
    connect(sheet, &QDialog::finished, &m_model, &DeviceDetailModel::selfPinClosed, Qt::QueuedConnection);
    m_sheets.present(sheet);
}

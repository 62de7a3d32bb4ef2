/*
 * Keeps a copy of one device's record and turns it into the texts, button choices and commands of
 * that device's page. Views read the getters again after changed(); actions go out through the
 * console or the app. A command for this computer may first wait in m_pendingSelf: send() asks for
 * the PIN, selfPinVerified() marks success, and selfPinClosed() sends or drops it, in that order.
 * The list of limited apps arrives later through a coroutine, and a generation number decides
 * whether an answer still counts.
 */
#include "devicedetailmodel.h"

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"
#include "UI/screentext.h"

#include "server/apierror.h"
#include "texts/vietlabels.h"

#include <QPointer>

#include <exception>

using ScreenText::text;

DeviceDetailModel::DeviceDetailModel(ParentConsole &console, ConsoleApp &app, const FamilyDevice &device,
                                     QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_app(app)
    , m_device(device)
{
    // Runs last because it needs m_device and m_console. An answer that comes before a view has
    // connected to changed() is not lost, as it stays in m_inventory for the view's first read.
    loadInventory();
}

void DeviceDetailModel::setDevice(const FamilyDevice &device)
{
    // An equal record ends here without changed(), so repeated identical updates do not redraw the
    // page.
    if (device == m_device)
        return;
    const bool otherDevice = device.id != m_device.id;
    m_device = device;
    if (otherDevice) {
        // A held command stores no device id; selfPinClosed() sends it to whatever m_device is
        // then. Without this reset, a command meant for the old device would go to the new one.
        // m_device is replaced first because loadInventory() reads its id.
        m_pendingSelf.reset();
        loadInventory();
    }
    Q_EMIT changed();
}

bool DeviceDetailModel::isThisComputer() const
{
    return m_device.id == m_console.installId();
}

bool DeviceDetailModel::isComputer(const QString &platform)
{
    // Linux agents register as "Linux"; others have sent it in lower case.
    return platform == u"macOS" || platform == u"Windows" || platform.compare(u"Linux", Qt::CaseInsensitive) == 0;
}

// macOS has to be tested before isComputer(), which is true for it as well. A platform that
// matches nothing falls through to the smartphone symbol.
QString DeviceDetailModel::platformSymbol(const QString &platform)
{
    if (platform == u"macOS")
        return QStringLiteral("laptopcomputer");
    if (isComputer(platform))
        return QStringLiteral("desktopcomputer");
    if (platform == u"iOS")
        return QStringLiteral("iphone");
    if (platform == u"Android_TV")
        return QStringLiteral("tv");
    return QStringLiteral("smartphone");
}

QString DeviceDetailModel::stateTitle(const FamilyDevice &device)
{
    const std::optional<QString> &state = device.lockState;
    // Switched-off limits win over the lock state: with limitEnabled false, a record that still
    // says LOCKED reads as unlocked, and only PAUSED keeps its own title. Below this, a missing or
    // unfamiliar state reads as unknown.
    if (device.limitEnabled == false)
        return text(state == u"PAUSED" ? "status.paused" : "status.unlocked");
    if (!state)
        return text("status.unknown");
    if (*state == u"LOCKED")
        return text("status.locked");
    if (*state == u"TEMP_ALLOWED")
        return text("status.temp");
    if (*state == u"PAUSED")
        return text("status.paused");
    if (*state == u"UNLOCKED")
        return text("status.unlocked");
    return text("status.unknown");
}

// Gives a countdown only for a state that has an end. With TEMP_ALLOWED and 90 seconds left the
// text gets the clock form of 90; UNLOCKED or PAUSED gives nullopt even if seconds are left.
std::optional<QString> DeviceDetailModel::timeLine(const FamilyDevice &device, Date now)
{
    const std::optional<qint64> left = device.secondsLeft(now);
    if (!left || !device.lockState)
        return std::nullopt;
    const MacText::Args args{{QStringLiteral("a"), VietLabels::clock(*left)}};
    if (*device.lockState == u"TEMP_ALLOWED")
        return text("device.temp_left", args);
    // A lock with lockUntilEpoch at 0 has no end to count down to, so it shows no line.
    if (*device.lockState == u"LOCKED" && device.lockUntilEpoch > 0)
        return text("device.break_left", args);
    return std::nullopt;
}

// Each hint is tested by itself, so from none to three can apply. An offline Linux computer with
// limits off, not paused and with 0 managed apps gets all three; an offline phone with limits on
// gets only the last.
QStringList DeviceDetailModel::hints(const FamilyDevice &device)
{
    QStringList lines;
    // Not once a parent turned the limits off ("Limits off"): the hint tells
    // a computer whose limits never came on how they do.
    if (!device.limitOn() && device.lockState != u"PAUSED")
        lines.append(text("device.not_limited_hint"));
    if (isComputer(device.platform) && device.managedAppCount == 0)
        lines.append(text("device.default_list"));
    if (!device.liveOnline)
        lines.append(
            text("device.offline_hint", {{QStringLiteral("a"), VietLabels::lastSeen(device.lastSeenSecondsAgo)}}));
    return lines;
}

QString DeviceDetailModel::usedToday(const FamilyDevice &device)
{
    // A reported use of 0 seconds is still a duration; "no data" is kept for devices that have
    // reported nothing.
    return device.usageReported ? VietLabels::duration(device.usageSecondsToday) : text("device.no_data");
}

std::optional<QString> DeviceDetailModel::executedLockState() const
{
    // This computer follows what its own agent applies right now.
    if (isThisComputer() && m_app.childHasCredentials())
        return m_app.localLockState(m_console.now());
    return m_device.lockState;
}

LimitButtons::Decision DeviceDetailModel::buttons() const
{
    return LimitButtons::decide(executedLockState());
}

bool DeviceDetailModel::takeBackShown() const
{
    // The record turns to TEMP_ALLOWED only when a newer one arrives. The console's note from
    // add() covers the time until then, so minutes just given can be taken back at once.
    return m_device.lockState == u"TEMP_ALLOWED" || m_console.extraAddedRecently(m_device.id);
}

void DeviceDetailModel::pressPrimary()
{
    // The decision is made anew here, so the command fits the state at the click and not the one
    // at the last refresh.
    send(LimitButtons::command(buttons().primary), {});
}

void DeviceDetailModel::lockNow()
{
    send(LimitButtons::lockNowCommand, {{QStringLiteral("reason"), QStringLiteral("Ba mẹ khóa ngay")}});
}

void DeviceDetailModel::add(int minutes)
{
    // Noted before sending, so that takeBackShown() is already true when changed() makes the views
    // ask again. add(30) sends 30 under both keys.
    m_console.noteExtraAdded(m_device.id);
    send(QStringLiteral("GRANT_EXTRA_TIME"),
         {{QStringLiteral("grantedMinutes"), minutes}, {QStringLiteral("tempMinutes"), minutes}});
    Q_EMIT changed();
}

void DeviceDetailModel::takeBack(int minutes)
{
    send(QStringLiteral("REDUCE_EXTRA_TIME"), {{QStringLiteral("minutes"), minutes}});
}

// Commands for other devices go straight out, as do those for this computer inside the authorised
// window. Otherwise the command takes the single holding place, replacing one that was still
// waiting.
void DeviceDetailModel::send(const QString &type, const QJsonObject &payload)
{
    if (!isThisComputer() || m_console.selfAuthorized()) {
        m_console.send(type, m_device.id, payload);
        return;
    }
    m_pendingSelf = Command{type, payload};
    // Cleared before the request, so a PIN verified for an earlier command cannot release this
    // one. The signal comes last because its receiver may act at once.
    m_selfPinVerified = false;
    Q_EMIT selfPinRequested();
}

void DeviceDetailModel::selfPinClosed()
{
    // Both values are taken and cleared whatever the outcome, so a cancelled sheet drops its
    // command and nothing is left for the next one.
    const std::optional<Command> held = std::exchange(m_pendingSelf, std::nullopt);
    const bool verified = std::exchange(m_selfPinVerified, false);
    if (!verified || !held)
        return;
    // Opens a window of 300 seconds in which send() asks for no PIN. The held command then goes
    // directly to the console, not through send(), so it cannot ask again.
    m_console.authorizeSelf(selfAuthorizationSeconds);
    m_console.send(held->type, m_device.id, held->payload);
}

QString DeviceDetailModel::removeLabel() const
{
    return text(isThisComputer() ? "device.remove_this" : "device.delete");
}

bool DeviceDetailModel::removeLeavesFamily() const
{
    return isThisComputer() && m_app.childHasCredentials();
}

QString DeviceDetailModel::leaveTitle() const
{
    if (const auto family = m_app.managedFamilyName())
        return text("gate.leave_confirm_named", {{QStringLiteral("family"), *family}});
    return text("gate.leave_confirm");
}

void DeviceDetailModel::rename(const QString &name)
{
    // The console trims, checks and reports.
    m_console.renameDevice(m_device.id, name);
}

// The lambda captures nothing and takes all it needs as parameters. The lambda object is gone
// after this statement, while parameters live in the coroutine's own frame across co_await;
// captures would dangle.
void DeviceDetailModel::remove()
{
    // Outlives the screen: the console and the model live for the process.
    [](ParentConsole &console, ConsoleApp &app, QString id, bool thisComputer) -> QCoro::Task<> {
        co_await console.deleteDevice(id);
        if (!thisComputer)
            co_return;
        // If the id is still listed, the deletion did not go through and this computer keeps its
        // pairing. Only when the id is gone does it unpair locally, so deleteDevice() must have
        // updated the list before it finishes.
        for (const FamilyDevice &device : console.devices()) {
            if (device.id == id)
                co_return;
        }
        app.unpairLocally();
    }(m_console, m_app, m_device.id, isThisComputer());
}

// Nobody awaits this task, so failures are caught inside and shown as a banner. The two PIN codes
// are tested before the status; any other error with a status shows its own description, and
// status 0 is told as a missing network.
void DeviceDetailModel::leave(const QString &pin)
{
    [](ParentConsole &console, ConsoleApp &app, QString enteredPin) -> QCoro::Task<> {
        try {
            co_await app.leaveFamilyAuthorized(std::move(enteredPin));
        } catch (const APIError &error) {
            if (error.code == u"PIN_INCORRECT")
                console.setBanner(text("gate.wrong_pin"));
            else if (error.code == u"PIN_LOCKED")
                console.setBanner(text("gate.too_many"));
            else if (error.status != 0)
                console.setBanner(error.errorDescription());
            else
                console.setBanner(text("gate.need_network"));
        } catch (const std::exception &error) {
            console.setBanner(QString::fromLocal8Bit(error.what()));
        }
    }(m_console, m_app, pin);
}

std::optional<QString> DeviceDetailModel::appsModeLine() const
{
    // No line while the list is loading, not reported or not supported. Any mode other than
    // ALLOWLIST reads as a block list.
    if (!m_inventory || !m_inventory->reported || !m_inventory->supported)
        return std::nullopt;
    return text(m_inventory->mode == u"ALLOWLIST" ? "apps.mode_allow" : "apps.mode_block");
}

std::optional<QString> DeviceDetailModel::appsNamesLine() const
{
    // This test also guarantees that m_inventory holds a value for the loop below. Names follow
    // the order of `apps`: with apps A, B, C and A and C managed, the line is "A, C". A managed id
    // without an entry in `apps` has no label and is left out.
    if (!appsModeLine())
        return std::nullopt;
    QStringList names;
    for (const ManagedAppsInfo::App &app : m_inventory->apps) {
        if (m_inventory->managed.contains(app.id))
            names.append(app.label);
    }
    return names.isEmpty() ? std::nullopt : std::optional(names.join(QStringLiteral(", ")));
}

QString DeviceDetailModel::appsWhereLine() const
{
    return text(isThisComputer() ? "apps.this_computer_only" : "apps.this_device_only");
}

QList<CommandHistoryItem> DeviceDetailModel::recent() const
{
    QList<CommandHistoryItem> items;
    for (const CommandHistoryItem &item : m_console.history()) {
        if (item.targetDeviceId != m_device.id)
            continue;
        items.append(item);
        // Checked after appending, so the loop stops as soon as the eighth match is in. The
        // console's order is kept, which means its history has to start with the newest item.
        if (items.size() == recentCount)
            break;
    }
    return items;
}

QString DeviceDetailModel::scheduleLine() const
{
    if (m_device.scheduleCount == 0)
        return text("schedule.none");
    return MacText::count(QStringLiteral("schedule.count"), m_device.scheduleCount);
}

void DeviceDetailModel::loadInventory()
{
    // Only the newest load for the device shown may land.
    const quint64 generation = ++m_inventoryGeneration;
    // Emptied at once, so the former device's apps are not shown under the new one while the
    // answer is on its way.
    m_inventory.reset();
    [](QPointer<DeviceDetailModel> self, quint64 loadGeneration,
       QCoro::Task<std::optional<ManagedAppsInfo>> running) -> QCoro::Task<> {
        std::optional<ManagedAppsInfo> inventory = co_await std::move(running);
        // The model may have been destroyed during the wait, so `self` is tested before it is
        // used. If load 1 for one device is followed by load 2 for another, the counter stands at
        // 2 and the late answer of load 1 is dropped.
        if (!self || loadGeneration != self->m_inventoryGeneration)
            co_return;
        self->m_inventory = std::move(inventory);
        Q_EMIT self->changed();
    }(this, generation, m_console.loadApps(m_device.id));
}

/*
 * Supplies the parent home with its texts, device list and selection. Apart from the selection and
 * the ids last seen, it keeps no copy of the data: each getter asks the console or the app again,
 * so an answer is as fresh as the call. A console change passes through consoleChanged(), which
 * may make a first selection before it emits changed; an app change is forwarded directly.
 */
#include "parenthomemodel.h"

#include "devicedetailmodel.h"

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"

#include "rules/settingsmenu.h"
#include "texts/desktoplang.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

namespace {

// Keeps the list's order, so comparing two results notices a reordering as well as an added or
// removed device.
QStringList idsOf(const QList<FamilyDevice> &devices)
{
    QStringList ids;
    ids.reserve(devices.size());
    for (const FamilyDevice &device : devices)
        ids.append(device.id);
    return ids;
}

} // namespace

ParentHomeModel::ParentHomeModel(ParentConsole &console, ConsoleApp &app, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_app(app)
    , m_deviceIds(idsOf(console.devices()))
{
    connect(&console, &ParentConsole::stateChanged, this, &ParentHomeModel::consoleChanged);
    connect(&app, &ConsoleApp::changed, this, &ParentHomeModel::changed);
    // Sets the selection without a signal, as nobody can be connected yet; a view has to read it
    // once after construction.
    selectFirstWhenNone();
}

QString ParentHomeModel::shortStatus(const FamilyDevice &device)
{
    if (!device.liveOnline)
        return MacText::t(QStringLiteral("device.offline_short"),
                          {{QStringLiteral("a"), VietLabels::lastSeen(device.lastSeenSecondsAgo)}});
    // The same word as the device's own screen.
    return DeviceDetailModel::stateTitle(device);
}

QString ParentHomeModel::familyTitle() const
{
    const QString name = m_console.familyName();
    return name.isEmpty() ? MacText::t(QStringLiteral("home.family")) : name;
}

std::optional<QString> ParentHomeModel::parentLine() const
{
    const QString name = m_console.displayName();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

QList<FamilyDevice> ParentHomeModel::devices() const
{
    return m_console.devices();
}

bool ParentHomeModel::isThisComputer(const FamilyDevice &device) const
{
    return device.id == m_console.installId();
}

int ParentHomeModel::requestCount() const
{
    return int(m_console.requests().size());
}

bool ParentHomeModel::live() const
{
    // Any other status counts as not live, and liveText() then shows the reconnecting text.
    return m_console.connection() == RealtimeClient::Status::connected;
}

QString ParentHomeModel::liveText() const
{
    return MacText::t(live() ? QStringLiteral("home.live") : QStringLiteral("home.reconnecting"));
}

void ParentHomeModel::select(const ParentSection &section)
{
    // Choosing the current section again is silent, so a view that echoes the selection back
    // causes no further round of updates.
    if (m_selection == section)
        return;
    m_selection = section;
    Q_EMIT changed();
}

// Looks the id up afresh on each call and so returns the newest record. The result is empty
// without a selection, for the requests and history sections, and for a device no longer listed;
// the selection itself is not touched.
std::optional<FamilyDevice> ParentHomeModel::selectedDevice() const
{
    if (!m_selection || m_selection->kind != ParentSection::Kind::device)
        return std::nullopt;
    for (const FamilyDevice &device : m_console.devices()) {
        if (device.id == m_selection->deviceId)
            return device;
    }
    return std::nullopt;
}

bool ParentHomeModel::rememberSession() const
{
    return m_console.rememberSession();
}

void ParentHomeModel::setRememberSession(bool remember)
{
    m_console.setRememberSession(remember);
    Q_EMIT changed();
}

QList<std::pair<QString, QString>> ParentHomeModel::languageOptions() const
{
    const DesktopLang current = DesktopLang::current();
    QList<std::pair<QString, QString>> options;
    for (const QString &choice : SettingsMenu::languageChoices())
        options.append({choice, SettingsMenu::languageLabel(choice, current)});
    return options;
}

QString ParentHomeModel::languageChoice() const
{
    return m_app.language();
}

void ParentHomeModel::chooseLanguage(const QString &choice)
{
    // Picking the language already in use does nothing.
    if (choice != m_app.language())
        m_app.setLanguage(choice);
}

void ParentHomeModel::closeBanner()
{
    m_console.setBanner(std::nullopt);
}

void ParentHomeModel::signOut()
{
    m_app.logout();
}

void ParentHomeModel::consoleChanged()
{
    const QStringList ids = idsOf(m_console.devices());
    // A changed status or name leaves the ids equal and skips this block, but changed is emitted
    // below in either case, because the rows may still read differently.
    if (ids != m_deviceIds) {
        m_deviceIds = ids;
        selectFirstWhenNone();
    }
    Q_EMIT changed();
}

void ParentHomeModel::selectFirstWhenNone()
{
    // Fills an empty selection and never replaces one. With no devices at first and then a and b,
    // a is selected; if the list later shrinks to b, the selection stays on a and selectedDevice()
    // returns nothing.
    if (!m_selection && !m_deviceIds.isEmpty())
        m_selection = ParentSection::device(m_deviceIds.first());
}

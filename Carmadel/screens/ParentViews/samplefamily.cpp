/*
 * Supplies the fixed data behind the sample console and the sample application. The constructor
 * fills devices, requests and history around one set moment, and the getters hand those lists out
 * unchanged. Policy, sessions and apps are built anew on each load, the same for whichever device
 * is asked about. The ids tie the data together: requests and history entries name devices from
 * the device list, so deviceName() can resolve them.
 */
#include "samplefamily.h"

#include "texts/desktoplang.h"
#include "texts/mactext.h"

namespace {

// Used for the third device, for installId() and for one history target, so all three agree on
// which device is this computer.
const QString thisComputer = QStringLiteral("sample_this_computer");

// Fills in what the sample devices share; only the parameters differ. An offline device was last
// seen 3 * 3600 = 10800 seconds ago, an online one 0.
FamilyDevice device(const QString &id, const QString &name, const QString &platform, bool online,
                    std::optional<QString> lockState, qint64 usedSeconds, Date now)
{
    FamilyDevice device;
    device.id = id;
    device.name = name;
    device.platform = platform;
    device.liveOnline = online;
    device.lastSeenSecondsAgo = online ? 0 : 3 * 3600;
    device.lockState = std::move(lockState);
    device.limitEnabled = true;
    device.usageSecondsToday = usedSeconds;
    device.usageReported = true;
    device.managedAppCount = 4;
    device.receivedAt = now;
    // The cast drops any fraction of a second, as the field holds whole seconds.
    device.serverNowEpoch = qint64(now.epochSeconds());
    return device;
}

CommandHistoryItem entry(const QString &id, const QString &type, const QString &state, const QString &target, Date at)
{
    return {id, type, state, target, std::nullopt, at};
}

// This computer's agent on the built-in list, with a few installed apps: some
// of them on the list, and some of the list not installed here.
class SamplePickerAgent final : public PickerAgent
{
public:
    ChildState state() const override { return ChildState(); }
    QCoro::Task<QList<Platform::InstalledApp>> installedApps() override
    {
        co_return QList<Platform::InstalledApp>{
            {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox ESR")},
            {QStringLiteral("com.valvesoftware.steam"), QStringLiteral("Steam")},
            {QStringLiteral("org.videolan.vlc"), QStringLiteral("VLC media player")},
            {QStringLiteral("libreoffice-writer"), QStringLiteral("LibreOffice Writer")},
            {QStringLiteral("supertuxkart"), QStringLiteral("SuperTuxKart")},
        };
    }
    // Answers false without looking at the command, so nothing is carried out on this computer.
    QCoro::Task<bool> process(IncomingCommand) override { co_return false; }
};

} // namespace

// The moment is set in the initializer list because every device and history time in the body is
// derived from it.
SampleConsole::SampleConsole(QObject *parent)
    : ParentConsole(parent)
    // A fixed moment, so that the pictures do not change from run to run.
    , m_now(Date::fromEpoch(1'781'596'800))
{
    FamilyDevice laptop = device(QStringLiteral("sample_laptop"), QStringLiteral("Minh's laptop"),
                                 QStringLiteral("Windows"), true, QStringLiteral("TEMP_ALLOWED"), 5'400, m_now);
    // The extra time ends 25 * 60 = 1500 seconds after the sample's now. This must follow
    // device(), which sets serverNowEpoch, and come before the laptop is copied into the list.
    laptop.lockUntilEpoch = laptop.serverNowEpoch + qint64(25) * 60;
    m_devices = {
        laptop,
        device(QStringLiteral("sample_tablet"), QStringLiteral("Lan's tablet"), QStringLiteral("Android"), true,
               QStringLiteral("LOCKED"), 2'700, m_now),
        device(thisComputer, QStringLiteral("Family desktop"), QStringLiteral("Linux"), false,
               QStringLiteral("UNLOCKED"), 0, m_now),
    };
    // The two amounts cover both cases of a request card: 30 is one of the offered amounts, so its
    // button hides, while 45 is not, so every button shows.
    m_requests = {
        {QStringLiteral("sample_r1"), QStringLiteral("sample_tablet"), QStringLiteral("Lan's tablet"), 30},
        {QStringLiteral("sample_r2"), QStringLiteral("sample_laptop"), QStringLiteral("Minh's laptop"), 45},
    };
    // Newest first: 10 minutes, one hour and two hours before now, each with a different state.
    m_history = {
        entry(QStringLiteral("h1"), QStringLiteral("GRANT_EXTRA_TIME"), QStringLiteral("APPLIED"),
              QStringLiteral("sample_laptop"), m_now - 600),
        entry(QStringLiteral("h2"), QStringLiteral("LOCK_APP"), QStringLiteral("DELIVERED"),
              QStringLiteral("sample_tablet"), m_now - 3'600),
        entry(QStringLiteral("h3"), QStringLiteral("UNLOCK_ALL"), QStringLiteral("FAILED"), thisComputer,
              m_now - 7'200),
    };
}

// Signals even when the value is the same, unlike setBanner(), so a call can also serve to make
// the views read the console again.
void SampleConsole::setSignedIn(bool signedIn)
{
    m_signedIn = signedIn;
    Q_EMIT stateChanged();
}

void SampleConsole::setBanner(const std::optional<QString> &banner)
{
    // An unchanged banner sends no signal, which keeps listeners from updating for nothing.
    if (banner == m_banner)
        return;
    m_banner = banner;
    Q_EMIT bannerChanged();
}

QString SampleConsole::familyName() const
{
    return QStringLiteral("The Maplewoods");
}

QString SampleConsole::displayName() const
{
    return QStringLiteral("Mom");
}

QString SampleConsole::installId()
{
    return thisComputer;
}

// The first rule runs past midnight on all seven days and is on; the second has no name, covers
// two days within one afternoon and is off. An editor showing them meets both kinds.
QCoro::Task<ParentConsole::DevicePolicy> SampleConsole::loadPolicy(QString)
{
    DevicePolicy policy;
    policy.rules = {
        {QStringLiteral("sch_sample01"),
         MacText::t(QStringLiteral("schedule.bedtime")),
         QStringLiteral("21:00"),
         QStringLiteral("06:30"),
         {1, 2, 3, 4, 5, 6, 7},
         true},
        {QStringLiteral("sch_sample02"), QString(), QStringLiteral("13:00"), QStringLiteral("14:00"), {6, 7}, false},
    };
    co_return policy;
}

// The current session leaves login method, last use and country at their defaults, while the other
// one fills them, so a list has a sparse and a full entry to show.
QCoro::Task<QList<SignedInSession>> SampleConsole::loadSessions()
{
    SignedInSession current;
    current.id = QStringLiteral("sample_s1");
    current.platform = QStringLiteral("linux");
    current.deviceName = QStringLiteral("Family desktop");
    current.isCurrent = true;
    SignedInSession phone;
    phone.id = QStringLiteral("sample_s2");
    phone.platform = QStringLiteral("ios");
    phone.deviceName = QStringLiteral("Mom's phone");
    phone.loginMethod = QStringLiteral("email");
    phone.lastUsedAt = m_now - 3'600;
    phone.country = QStringLiteral("VN");
    co_return QList<SignedInSession>{current, phone};
}

// Searches the device list by id; an unknown id gives the general word for a device instead of an
// empty name.
QString SampleConsole::deviceName(const QString &deviceId) const
{
    for (const FamilyDevice &device : m_devices) {
        if (device.id == deviceId)
            return device.name;
    }
    return MacText::t(QStringLiteral("common.device"));
}

QCoro::Task<std::optional<ManagedAppsInfo>> SampleConsole::loadApps(QString)
{
    ManagedAppsInfo info;
    info.apps = {{QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
                 {QStringLiteral("com.valvesoftware.Steam"), QStringLiteral("Steam")}};
    // Managed apps are named by id, and this repeats the second app's id, so the sample holds one
    // managed app and one that is not.
    info.managed = {QStringLiteral("com.valvesoftware.Steam")};
    info.reported = true;
    info.supported = true;
    co_return info;
}

// Each call makes a new agent that the caller owns.
std::unique_ptr<PickerAgent> SampleApp::localPickerAgent()
{
    return std::make_unique<SamplePickerAgent>();
}

// Read from the desktop's language choice on each call, since setLanguage() here keeps nothing.
QString SampleApp::language() const
{
    return DesktopLang::choice();
}

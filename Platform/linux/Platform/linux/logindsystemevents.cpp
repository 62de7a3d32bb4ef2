/*
 * Turns D-Bus signals from logind and the systemd user manager, along with screen saver and clock
 * notices, into SystemEvents signals, and finds app launches by comparing successive lists of
 * running apps. The constructor makes the connections whose sender is known beforehand; start()
 * records the running apps, takes the sleep inhibitor and sends findSession() to look up the
 * session. The lookup and later property changes fill the same optional fields: the lookup fills
 * them silently, while changes pass through updateLock() and setActive(), which emit only on a
 * difference. m_started and m_generation keep late answers from acting on a stopped or restarted
 * object.
 */
#include "logindsystemevents.h"

#include "Platform/linux/desktopprograms.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace Platform {

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString login1User = QStringLiteral("org.freedesktop.login1.User");
const QString systemd1 = QStringLiteral("org.freedesktop.systemd1");
const QString systemd1Path = QStringLiteral("/org/freedesktop/systemd1");
const QString systemd1Manager = QStringLiteral("org.freedesktop.systemd1.Manager");

constexpr double eagerRescanInterval = 2.0;
// A new scope's processes are in place a moment after the unit appears.
constexpr double rescanDelay = 0.3;
// Bounds each call of findSession() by itself. The three lookups run side by side, so together
// they wait about 10 s at worst, not 30.
constexpr int callTimeoutMs = 10000;

}

// An app without a bundle identifier gets an empty string there. A reused pid still makes a new
// key: ((4321, 100), "a") and ((4321, 900), "a") differ by start time.
LogindSystemEvents::AppKey LogindSystemEvents::keyOf(const RunningApp &app)
{
    return {{app.pid, app.startTime}, app.bundleIdentifier.value_or(QString())};
}

// m_userManager and m_screenSaver are built from m_session, so m_session must stay declared before
// them. An empty check is replaced by a lambda that owns its own DesktopPrograms or ProgramFiles,
// so the helper lives as long as the stored function.
LogindSystemEvents::LogindSystemEvents(Workspace &workspace, Scheduler &scheduler, QDBusConnection systemBus,
                                       QDBusConnection sessionBus, DesktopProgramCheck isDesktopProgram,
                                       SystemFileCheck isSystemFile, QObject *parent)
    : SystemEvents(parent)
    , m_workspace(workspace)
    , m_scheduler(scheduler)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
    , m_userManager(systemd1, m_session, QDBusServiceWatcher::WatchForRegistration)
    , m_screenSaver(
          m_session,
          isDesktopProgram ? std::move(isDesktopProgram)
                           : [programs = DesktopPrograms()](qint64 pid) { return programs.runs(pid); },
          isSystemFile ? std::move(isSystemFile)
                       : [files = ProgramFiles()](
                             const QString &path) { return files.isSystemProgram(files.withoutRoot(path), path); })
{
    connect(&m_clock, &ClockChangeWatcher::changed, this, [this] {
        if (m_started)
            Q_EMIT clockChanged();
    });
    connect(&m_screenSaver, &ScreenSaverWatch::activeChanged, this, &LogindSystemEvents::onScreenSaverActiveChanged);
    if (m_system.isConnected()) {
        m_system.connect(login1, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(onPrepareForSleep(bool)));
    }
    if (m_session.isConnected()) {
        // Qt's D-Bus looks a slot's parameter types up by name, and Qt 6.4
        // knows QDBusObjectPath's name only once its type was registered
        // (QTBUG-108822): without this the connection fails unless something
        // else used the type first.
        qRegisterMetaType<QDBusObjectPath>();
        m_session.connect(systemd1, systemd1Path, systemd1Manager, QStringLiteral("UnitNew"), this,
                          SLOT(onUnitNew(QString,QDBusObjectPath)));
        // A user manager that (re)starts knows no subscribers.
        connect(&m_userManager, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            if (m_started)
                subscribeToUnits();
        });
    }
}

LogindSystemEvents::~LogindSystemEvents()
{
    // A findSession() still waiting finds its QPointer null once the object is gone, and ends
    // without touching it.
    stop();
}

void LogindSystemEvents::start()
{
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    // The baseline for rescanApps(), taken before a rescan timer is armed; without it the first
    // rescan would report apps that were already running as launched.
    for (const RunningApp &app : m_workspace.runningApplications())
        m_knownApps.insert(keyOf(app));
    // Asked for before the start.
    setWatchingLaunchesEagerly(m_eager);

    if (m_system.isConnected()) {
        takeSleepInhibitor();
        // The coroutine runs at once up to its first wait, so its calls are already sent when
        // start() goes on; the returned task is dropped and the coroutine finishes by itself.
        findSession(this, ++m_generation);
    }
    m_screenSaver.start();
    if (m_session.isConnected())
        subscribeToUnits();
}

void LogindSystemEvents::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_rescanSoon.reset();
    m_eagerRescan.reset();
    // Dropping the last copy of the descriptor closes it, and logind ends the inhibitor when it is
    // closed.
    m_sleepInhibitor = QDBusUnixFileDescriptor();
    m_sessionPath.clear();
    // Cleared before the screen saver watch stops: without a hint updateLock() returns early, so
    // nothing that stop brings about can report a lock or unlock.
    m_lockedHint.reset();
    m_locked.reset();
    m_active.reset();
    m_screenSaver.stop();
    // Makes a lookup still on its way stale. If start() gave it 1, this makes the counter 2 and
    // the next start() uses 3, so the old lookup matches neither.
    ++m_generation;
}

// The wish is kept even while stopped, and start() applies it. Asking again while the timer exists
// leaves it running, so repeated calls do not push the next rescan back.
void LogindSystemEvents::setWatchingLaunchesEagerly(bool eager)
{
    m_eager = eager;
    if (!eager)
        m_eagerRescan.reset();
    else if (m_started && !m_eagerRescan)
        m_eagerRescan = m_scheduler.repeating(eagerRescanInterval, 0.5, [this] { rescanApps(); });
}

void LogindSystemEvents::subscribeToUnits()
{
    // The user manager sends unit signals only while someone has subscribed.
    m_session.asyncCall(
        QDBusMessage::createMethodCall(systemd1, systemd1Path, systemd1Manager, QStringLiteral("Subscribe")));
}

void LogindSystemEvents::takeSleepInhibitor()
{
    // The answer comes later, and until then no inhibitor is held. An error leaves it so:
    // willSleep is still emitted, but the suspend does not wait for it. An answer that arrives
    // after stop() is not stored, so its inhibitor ends with the reply.
    QDBusMessage call = QDBusMessage::createMethodCall(login1, login1Path, login1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Carmadel") << QStringLiteral("Saving today's usage")
         << QStringLiteral("delay");
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (m_started && !reply.isError())
            m_sleepInhibitor = reply.value();
        done->deleteLater();
    });
}

// logind knows the session of a process started inside it; an app started by
// the desktop runs in the user manager instead, outside any session. Then the
// session is the caller's display session ("auto"), or the user's Display.
// The three ways are asked at once (each only reads) and their answers taken
// in that order: one round trip instead of up to three.
QCoro::Task<> LogindSystemEvents::findSession(QPointer<LogindSystemEvents> self, quint64 generation)
{
    // Tests the pointer before reading the generation, which is only there while the object lives.
    // The coroutine is static and takes its parameters by value because it can outlive both the
    // call and the object.
    const auto current = [&] { return self && self->m_generation == generation; };
    QDBusMessage byPid
        = QDBusMessage::createMethodCall(login1, login1Path, login1Manager, QStringLiteral("GetSessionByPID"));
    // The method takes an unsigned 32-bit pid; applicationPid() returns 64 bits, which would be
    // sent with another signature.
    byPid << quint32(QCoreApplication::applicationPid());
    QDBusMessage automatic
        = QDBusMessage::createMethodCall(login1, login1Path, login1Manager, QStringLiteral("GetSession"));
    automatic << QStringLiteral("auto");
    QDBusMessage display = QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1/user/self"),
                                                          properties, QStringLiteral("Get"));
    display << login1User << QStringLiteral("Display");
    const QDBusPendingCall byPidReply = self->m_system.asyncCall(byPid, callTimeoutMs);
    const QDBusPendingCall automaticReply = self->m_system.asyncCall(automatic, callTimeoutMs);
    const QDBusPendingCall displayReply = self->m_system.asyncCall(display, callTimeoutMs);

    // An error or timeout also yields an empty path here, so a failed lookup leads on to the next
    // one just as an answer without a session does.
    QString path = LogindReplies::sessionPath(co_await byPidReply);
    // stop(), a restart or destruction may have happened during the wait, so this check must
    // follow each co_await before self is used.
    if (!current())
        co_return;
    if (path.isEmpty()) {
        path = LogindReplies::sessionPath(co_await automaticReply);
        if (!current())
            co_return;
    }
    if (path.isEmpty()) {
        path = LogindReplies::displaySession(co_await displayReply);
        if (!current())
            co_return;
    }
    if (path.isEmpty())
        co_return;
    // Listening comes before asking for the state: a change between the two is then heard, whereas
    // in the other order it could be lost.
    self->listenToSession(path);

    // The state the session is in now, unless a change was heard meanwhile.
    QDBusMessage state = QDBusMessage::createMethodCall(login1, path, properties, QStringLiteral("GetAll"));
    state << login1Session;
    const QDBusMessage reply = co_await self->m_system.asyncCall(state, callTimeoutMs);
    if (!current())
        co_return;
    const LogindReplies::SessionState now = LogindReplies::sessionStateOf(reply);
    // A hint already present came from a change heard during the wait and wins. The state found
    // here is a starting point, so nothing is emitted. With the hint true and the screen saver's
    // state unknown, m_locked becomes false; once the saver reports active, updateLock() emits
    // screenLocked.
    if (!self->m_lockedHint && now.lockedHint) {
        self->m_lockedHint = now.lockedHint;
        self->m_locked = *now.lockedHint && self->m_screenSaver.active().value_or(false);
    }
    if (!self->m_active && now.active)
        self->m_active = now.active;
}

// stop() clears m_sessionPath but not m_heardSession, so a restart that finds the same session
// only sets the path again. For another session the old connection is removed first, with the same
// slot string it was made with.
void LogindSystemEvents::listenToSession(const QString &path)
{
    m_sessionPath = path;
    if (path == m_heardSession)
        return;
    const auto slot = SLOT(onSessionPropertiesChanged(QString,QVariantMap,QStringList,QDBusMessage));
    if (!m_heardSession.isEmpty())
        m_system.disconnect(login1, m_heardSession, properties, QStringLiteral("PropertiesChanged"), this, slot);
    m_heardSession = path;
    m_system.connect(login1, path, properties, QStringLiteral("PropertiesChanged"), this, slot);
}

void LogindSystemEvents::onPrepareForSleep(bool sleeping)
{
    if (!m_started)
        return;
    if (sleeping) {
        // Must come before the release below: directly connected handlers have finished when the
        // emit returns, queued ones have not.
        Q_EMIT willSleep();
        // Letting go of the inhibitor lets the computer suspend.
        m_sleepInhibitor = QDBusUnixFileDescriptor();
    } else {
        // The previous inhibitor was given up for the sleep, so the next one needs a new one.
        takeSleepInhibitor();
        Q_EMIT didWake();
    }
}

// The interface is compared because one object path can carry several interfaces. A property named
// only in the unnamed list of invalidated ones is not fetched.
void LogindSystemEvents::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                    const QStringList &, const QDBusMessage &message)
{
    // A change of the session an earlier start used may still be on its way.
    if (m_started && message.path() == m_sessionPath && interface == login1Session)
        takeSessionState(LogindReplies::sessionState(changed));
}

// A change carries only some properties; an absent one keeps its stored value. When both are
// present, the lock signal goes out before the activity signal.
void LogindSystemEvents::takeSessionState(const LogindReplies::SessionState &state)
{
    if (state.lockedHint) {
        m_lockedHint = state.lockedHint;
        updateLock();
    }
    if (state.active)
        setActive(*state.active);
}

void LogindSystemEvents::onScreenSaverActiveChanged(bool active)
{
    if (active)
        Q_EMIT screensDidSleep();
    else
        Q_EMIT screensDidWake();
    updateLock();
}

void LogindSystemEvents::setActive(bool active)
{
    // An empty optional equals neither true nor false, so the first value heard through a change
    // is emitted, unless findSession() has already stored the same one.
    if (m_active == active)
        return;
    m_active = active;
    if (active)
        Q_EMIT sessionDidBecomeActive();
    else
        Q_EMIT sessionDidResignActive();
}

void LogindSystemEvents::updateLock()
{
    if (!m_lockedHint)
        return;
    // Both must agree: hint true with the saver inactive or unknown gives false, and hint true
    // with the saver active gives true. This runs again when either one changes, so their order
    // does not matter.
    const bool locked = *m_lockedHint && m_screenSaver.active().value_or(false);
    if (m_locked == locked)
        return;
    m_locked = locked;
    if (locked)
        Q_EMIT screenLocked();
    else
        Q_EMIT screenUnlocked();
}

void LogindSystemEvents::onUnitNew(const QString &unit, const QDBusObjectPath &)
{
    // The name only triggers a look, as with "app-example-123.scope"; "session-2.scope" is passed
    // over. Which app started is settled by rescanApps().
    if (m_started && unit.startsWith(QLatin1String("app-")))
        scheduleRescan();
}

void LogindSystemEvents::scheduleRescan()
{
    // A pending timer is not restarted, so a burst shares one scan: units at 0, 0.1 and 0.2 s lead
    // to a single scan about 0.3 s after the first.
    if (!m_rescanSoon || !m_rescanSoon->isActive())
        m_rescanSoon = m_scheduler.singleShot(rescanDelay, 0.1, [this] { rescanApps(); });
}

void LogindSystemEvents::rescanApps()
{
    QSet<AppKey> running;
    QList<RunningApp> launched;
    for (const RunningApp &app : m_workspace.runningApplicationsQuickly()) {
        running.insert(keyOf(app));
        if (!m_knownApps.contains(keyOf(app)))
            launched.append(app);
    }
    // Replaced as a whole, and before emitting. With A and B known and B and C running, C is
    // reported and A forgotten, so A counts as launched if it returns. A handler that causes
    // another rescan does not get C twice.
    m_knownApps = std::move(running);
    for (const RunningApp &app : launched)
        Q_EMIT appLaunched(app);
}

} // namespace Platform

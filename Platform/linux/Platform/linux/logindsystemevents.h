#pragma once

#include "Platform/linux/clockchangewatcher.h"
#include "Platform/linux/logindreplies.h"
#include "Platform/linux/screensaverwatch.h"
#include "Platform/systemevents.h"
#include "base/scheduler.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Platform {

// System events on Linux:
// - sleep and wake from logind's PrepareForSleep, holding a delay inhibitor so
//   the handlers of willSleep run before the computer suspends;
// - session activity from the user's logind session: its Active property.
//   An agent started by the desktop runs in the user manager, outside the
//   session, so when logind knows no session for our pid the user's display
//   session is used;
// - screens blanking from the desktop's own screen locker (ScreenSaverWatch):
//   any program of the user's may own its names, and one that says the
//   screens are off stops usage from counting, so only the main process of
//   a service the system defines, running a desktop component, is heard;
// - screen lock from the session's LockedHint, while the desktop's own screen
//   saver agrees (it says it is active): the session's owner, any program of
//   the user's, may set the hint. The session's Lock and Unlock signals only
//   ask the screen locker to act, so they change nothing by themselves;
// - clock and time-zone changes from ClockChangeWatcher;
// - app launches from the systemd user manager's new app-… units (asked
//   for again whenever the manager restarts), and, only while watching
//   eagerly, a light rescan of the running apps every 2 s.
//   Linux has no event for an app brought to the front: appActivated is
//   never emitted.
// The clock watch and the bus signals stay set up across a stop (setting them
// up again costs more than a start's lookups: each bus connection waits for
// Qt's D-Bus thread): what they tell while stopped is dropped, and a
// session's changes count only in a start that found that session.
class LogindSystemEvents final : public SystemEvents
{
    Q_OBJECT
public:
    using DesktopProgramCheck = ScreenSaverWatch::DesktopProgramCheck;
    using SystemFileCheck = ScreenSaverWatch::SystemFileCheck;

    LogindSystemEvents(Workspace &workspace, Scheduler &scheduler,
                       QDBusConnection systemBus = QDBusConnection::systemBus(),
                       QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                       DesktopProgramCheck isDesktopProgram = {}, SystemFileCheck isSystemFile = {},
                       QObject *parent = nullptr);
    ~LogindSystemEvents() override;

    void start() override;
    void stop() override;
    void setWatchingLaunchesEagerly(bool eager) override;

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &,
                                    const QDBusMessage &message);
    void onUnitNew(const QString &unit, const QDBusObjectPath &);

private:
    void subscribeToUnits();
    void takeSleepInhibitor();
    static QCoro::Task<> findSession(QPointer<LogindSystemEvents> self, quint64 generation);
    void listenToSession(const QString &path);
    void takeSessionState(const LogindReplies::SessionState &state);
    void onScreenSaverActiveChanged(bool active);
    // The lock as the hint and the screen saver tell it together.
    void updateLock();
    void setActive(bool active);
    void rescanApps();
    void scheduleRescan();

    Workspace &m_workspace;
    Scheduler &m_scheduler;
    QDBusConnection m_system;
    QDBusConnection m_session;
    QDBusServiceWatcher m_userManager;
    ClockChangeWatcher m_clock;
    QDBusUnixFileDescriptor m_sleepInhibitor;
    ScreenSaverWatch m_screenSaver;
    // The session this start found; empty until then.
    QString m_sessionPath;
    // The session whose changes the bus hands over, kept across a stop.
    QString m_heardSession;
    std::optional<bool> m_lockedHint;
    std::optional<bool> m_locked;
    std::optional<bool> m_active;
    // Tells the lookups of one start from those of an earlier one.
    quint64 m_generation = 0;
    // The apps the last look listed, each by its process's pid and start time
    // and its identifier: a process that runs another program keeps the
    // first two, and one process may be listed as several apps.
    using AppKey = QPair<QPair<qint64, quint64>, QString>;
    static AppKey keyOf(const RunningApp &app);
    QSet<AppKey> m_knownApps;
    std::unique_ptr<Timer> m_rescanSoon;
    std::unique_ptr<Timer> m_eagerRescan;
    bool m_started = false;
    bool m_eager = false;
};

} // namespace Platform

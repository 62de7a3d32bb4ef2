#pragma once

#include "appcloser.h"

#include "base/date.h"
#include "rules/childstate.h"

#include "Platform/workspace.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChildStateModel;
class Clock;
class MirukReminders;
class Scheduler;
class Timer;

namespace Platform {
class Notifier;
class SystemEvents;
}

// Where the limits take effect: from the stored child state and its limited
// list alone, it lets an allowance run out, closes the limited apps, tells the
// child when the computer becomes limited or free and looks again at the next
// moment that can change it. It needs no link to the family service, so it
// runs the same with the keychain locked, the service unreachable or the link
// up.
class Enforcement : public QObject
{
    Q_OBJECT
public:
    struct Collaborators
    {
        ChildStateModel &state;
        Clock &clock;
        Scheduler &scheduler;
        Platform::Workspace &workspace;
        Platform::Notifier &notifier;
        Platform::SystemEvents &systemEvents;
        MirukReminders &miruk;
    };

    struct Hooks
    {
        // Limits are enforced now (the agent started, not paused).
        std::function<bool()> enforcing;
        // The agent is in its active phase: apps are closed only then.
        std::function<bool()> active;
        // Someone can be using the computer (screen on and unlocked).
        std::function<bool()> screenAvailable;
        // A pass ran at this moment.
        std::function<void(Date at)> evaluated;
        // The computer became limited or free (not at the first pass).
        std::function<void()> limitedChanged;
    };

    Enforcement(Collaborators collaborators, Hooks hooks, QObject *parent = nullptr);
    ~Enforcement() override;

    // The one enforcement pass: expires an allowance, closes limited apps,
    // tells the child of a change and arms the timer of the next change.
    void evaluate();
    // The same pass for a parent's command, which tells the child itself: no
    // lock notice.
    void evaluateQuietly();
    // Closes one running application when the limits say so.
    void enforce(const Platform::RunningApp &app);
    // Stops the timer of the next change.
    void stop();
    // Stops, and forgets what the last pass found: the next one starts afresh.
    void reset();

    // What the last pass while enforcing found: limited or not; nothing before.
    std::optional<bool> lastLimited() const { return m_lastLimited; }
    // A limited app of the last pass could not be closed.
    bool failed() const { return m_failed; }
    // The name of the app closed last.
    std::optional<QString> lastClosedApp() const { return m_lastClosedApp; }

Q_SIGNALS:
    void lastClosedAppChanged();
    // What the status item shows changed: the computer became limited or
    // free, or a pass ran while the limits are paused.
    void statusChanged();

private:
    void pass(bool lockNotice);
    void rescheduleBoundary();
    // Closes the limited apps among those known and those started since the
    // last look at once, then, a moment later, looks at every process (a pid
    // that passed to another process, a program that replaced itself with
    // another under a new name; the light rescans while limited notice one
    // under the same name). The moment lets what the pass set off (the
    // command's acknowledgement, the notices) leave before the longer look.
    void enforceRunningApps();
    void enforceAll(const QList<Platform::RunningApp> &apps);
    bool limitedNow() const;
    bool mustClose(const Platform::RunningApp &app) const;
    void closing(const Platform::RunningApp &app, const QString &name);
    void postLockNotice(bool limited);

    Collaborators m_c;
    Hooks m_hooks;
    AppCloser m_closer;
    std::unique_ptr<Timer> m_boundaryTimer;
    std::optional<bool> m_lastLimited;
    std::optional<QString> m_lastClosedApp;
    bool m_failed = false;
    std::unique_ptr<Timer> m_thoroughPass;
};

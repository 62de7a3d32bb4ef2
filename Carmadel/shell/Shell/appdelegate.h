#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AppModel;
class ShellView;

// The running application: quits through one rule, shows the main window
// and tells both sides whether their screens can be seen. One instance, made
// by the composition root; other parts reach it through shared(). The
// platform's request to end the application (the session manager's Die on
// X11), which Qt delivers as the application's Quit event, is a real end of
// the session: it quits through the same rule and the same final steps.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    AppDelegate(AppModel &model, ShellView &view, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The running delegate; nothing before it exists and after it is gone.
    static AppDelegate *shared();

    AppModel &model() const { return m_model; }
    ShellView &view() const { return m_view; }

    // Every quit (menu, tray, gate, updater, signal, session end, hand-off)
    // comes here. Passes when a parent or the updater allowed it, the system
    // is powering off or this is not a managed child computer: "APP_EXIT" is
    // logged, the child side stops, the log is written out and the process
    // ends with exit code 0 (`ending`), once however many ends arrive. On a managed child
    // computer it opens the window with the PIN gate instead. Returns whether
    // the quit passed.
    bool requestQuit();
    // Ends the process with `code` without the quit rule: a command-line
    // job, a second instance or a refused flag. The log is written out first.
    void endProcess(int code);

    // Stops the service that runs this process before a quit of the
    // application's own ends it, so that the service is not started again.
    void setStopService(std::function<QCoro::Task<>()> stop) { m_stopService = std::move(stop); }

    bool systemShuttingDown() const { return m_systemShuttingDown; }
    void noteSystemShuttingDown() { m_systemShuttingDown = true; }
    // A termination signal from outside: the quit passes (the service
    // manager starts the agent again after a kill), and "APP_EXIT" tells
    // the signal and its sender (`cause`) instead of an end that parents
    // allowed or a power-off, unless one of those came first.
    void noteTerminationSignal(const QString &cause);
    // The system took its power-off back: quitting is ruled as before.
    void noteShutdownWithdrawn() { m_systemShuttingDown = false; }

    // Shows the main window; both sides are told that they can be seen.
    void showWindow();

Q_SIGNALS:
    // The process is to end with this exit code: its owner ends the event
    // loop (the delegate never ends a loop it does not own).
    void ending(int code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QPointer<AppDelegate> s_shared;

    AppModel &m_model;
    ShellView &m_view;
    bool m_systemShuttingDown = false;
    std::optional<QString> m_terminationSignal;
    std::function<QCoro::Task<>()> m_stopService;
    bool m_stoppingService = false;
    bool m_ending = false;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ChildIdentity;
class DeviceSession;
class Scheduler;
class TaskLauncher;
class Timer;

namespace Platform {
class DeviceInfo;
}

// Pairing by code: asks the service for a code, shows it counting down, asks
// now and then whether a parent entered it, and hands the family identity to
// its owner once one did. While a pairing is stored, a confirmation into any
// other family is refused: the code is dropped, a new one is asked for and
// the refusal stays on the screen. An answer to a call made before the
// pairing ended (or before its code was replaced) changes nothing.
class PairingFlow : public QObject
{
    Q_OBJECT

public:
    // What the service confirmed.
    struct Confirmed
    {
        QString familyId;
        QString childId;
        QString childName;
        QString secret;
    };

    struct Hooks
    {
        // Whether the computer is in its pairing phase.
        std::function<bool()> pairing;
        // Takes the confirmed identity; false when it could not be kept (the
        // keychain refused the secret), and the handover is tried again.
        std::function<QCoro::Task<bool>(Confirmed confirmed)> confirmed;
    };

    PairingFlow(ChildIdentity &identity, DeviceSession &session, Platform::DeviceInfo &deviceInfo, Scheduler &scheduler,
                TaskLauncher &tasks, Hooks hooks, QObject *parent = nullptr);
    ~PairingFlow() override;

    QString code() const { return m_code; }
    int secondsLeft() const { return m_secondsLeft; }
    std::optional<QString> error() const { return m_error; }

    // Starts afresh and asks for a code in the background; a shown code and
    // its countdown stay until the answer replaces them.
    void begin();
    // A stored pairing whose secret the keychain lacks keeps its limits and
    // shows a code: a parent's new pairing replaces it.
    void pairAgain();
    // Asks for a code. An issued code is shown and counted down; a failed
    // call is tried again after 15 s.
    QCoro::Task<> requestCode();
    // The 1-second countdown of the shown code, which also polls its status.
    void startCountdown();
    // Asks whether a parent entered the shown code.
    QCoro::Task<> checkStatus();
    // Stops the timers; answers still on their way change nothing.
    void stop();
    void clearCode() { setCode(QString()); }
    void clearError() { setError(std::nullopt); }

Q_SIGNALS:
    void codeChanged();
    void secondsLeftChanged();
    void errorChanged();

private:
    QCoro::Task<> tick();
    // Hands the confirmed identity over until its owner could keep it.
    QCoro::Task<> handOver(Confirmed confirmed);
    // Whether the pairing that was going on as `run` still goes on.
    bool continues(quint64 run) const;
    // Whether the child's screen shows a code: in the pairing phase, and
    // while a stored pairing whose secret the keychain lacks waits for a
    // parent to pair it again.
    bool showsPairing() const;
    // A family other than the stored one confirmed the code.
    QCoro::Task<> refuse(QString familyId);
    void setCode(const QString &code);
    void setSecondsLeft(int seconds);
    void setError(const std::optional<QString> &error);

    ChildIdentity &m_identity;
    DeviceSession &m_session;
    Platform::DeviceInfo &m_deviceInfo;
    Scheduler &m_scheduler;
    TaskLauncher &m_tasks;
    Hooks m_hooks;
    QString m_code;
    int m_secondsLeft = 0;
    std::optional<QString> m_error;
    // Shown in place of no error once a confirmation was refused, until
    // pairing starts afresh or a confirmation is kept.
    std::optional<QString> m_refusal;
    std::unique_ptr<Timer> m_timer;
    // Seconds waited on the current code, and at the last status poll.
    int m_waited = 0;
    int m_lastPoll = 0;
    // Counts the pairings that ended.
    quint64 m_run = 0;
};

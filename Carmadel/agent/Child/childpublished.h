#pragma once

#include "childidentity.h"

#include "base/date.h"
#include "rules/childstate.h"
#include "rules/extraaskrule.h"
#include "server/realtimeclient.h"

#include <QObject>
#include <QString>

#include <optional>

class ChildStateModel;
class Clock;
class DeviceSession;
class Enforcement;
class PairingFlow;

// What the child agent shows of itself: the fields the child agent sets,
// those it takes from its collaborators, and what the status screen and the
// status item work out of them. Every field announces its change through its
// own signal and then through changed(). The child agent alone sets the
// fields; its readers hold it as a const reference.
class ChildPublished final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isSolo READ isSolo NOTIFY isSoloChanged)
    Q_PROPERTY(bool enforcing READ enforcing NOTIFY enforcingChanged)
    Q_PROPERTY(bool selfEnrolled READ selfEnrolled NOTIFY selfEnrolledChanged)
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY deviceIdChanged)
    Q_PROPERTY(QString childName READ childName NOTIFY childNameChanged)
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingCodeChanged)
    Q_PROPERTY(int pairingSecondsLeft READ pairingSecondsLeft NOTIFY pairingSecondsLeftChanged)
    Q_PROPERTY(std::optional<QString> pairingError READ pairingError NOTIFY pairingErrorChanged)
    Q_PROPERTY(ChildState state READ state NOTIFY stateChanged)
    Q_PROPERTY(Date now READ now NOTIFY nowChanged)
    Q_PROPERTY(RealtimeClient::Status connection READ connection NOTIFY connectionStatusChanged)
    Q_PROPERTY(std::optional<Date> lastSyncAt READ lastSyncAt NOTIFY lastSyncAtChanged)
    Q_PROPERTY(bool serverRejected READ serverRejected NOTIFY serverRejectedChanged)
    Q_PROPERTY(std::optional<QString> extraTimeNote READ extraTimeNote NOTIFY extraTimeNoteChanged)
    Q_PROPERTY(std::optional<QString> lastClosedApp READ lastClosedApp NOTIFY lastClosedAppChanged)
    Q_PROPERTY(std::optional<QString> lastParentAction READ lastParentAction NOTIFY lastParentActionChanged)
    Q_PROPERTY(int extraRequestMinutes READ extraRequestMinutes NOTIFY extraRequestMinutesChanged)
    Q_PROPERTY(bool extraCanRequest READ extraCanRequest NOTIFY extraCanRequestChanged)
    Q_PROPERTY(bool extraPending READ extraPending NOTIFY extraPendingChanged)

public:
    enum class Phase { pairing, active };
    Q_ENUM(Phase)

    // The collaborators whose fields it shows as its own; they outlive it.
    struct Sources
    {
        const ChildIdentity &identity;
        const PairingFlow &pairing;
        const ChildStateModel &stateModel;
        const DeviceSession &session;
        const Enforcement &enforcement;
        // The calendar of the derived values and the first `now`.
        const Clock &clock;
    };

    explicit ChildPublished(const Sources &sources, QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    bool isSolo() const { return m_isSolo; }
    bool enforcing() const { return m_enforcing; }
    bool selfEnrolled() const;
    QString deviceId() const;
    QString childName() const;
    QString pairingCode() const;
    int pairingSecondsLeft() const;
    std::optional<QString> pairingError() const;
    const ChildState &state() const;
    Date now() const { return m_now; }
    RealtimeClient::Status connection() const { return m_connection; }
    std::optional<Date> lastSyncAt() const;
    bool serverRejected() const;
    std::optional<QString> extraTimeNote() const { return m_extraTimeNote; }
    std::optional<QString> lastClosedApp() const;
    // The title of the last parent action while it still tells of the
    // state: a lock only while limited, an unlock or extra time only while
    // free.
    std::optional<QString> lastParentAction() const;
    int extraRequestMinutes() const { return m_extraRequestMinutes; }
    bool extraCanRequest() const { return m_extraCanRequest; }
    bool extraPending() const { return m_extraPending; }
    // What the child's screen says of the keychain.
    ChildIdentity::KeychainNote keychainNote() const;

    // What the status screen and the status item show, worked out from
    // `state` at `now` on every read.
    // Limited by a schedule window or a manual lock.
    bool isLocked() const;
    QString headline() const;
    // Whole seconds until the state shown changes; nothing without an end.
    std::optional<qint64> secondsUntilChange() const;
    QString countdownCaption() const;
    // The form of the ask-for-more-time control.
    ExtraAskRule::Show askShow() const;
    // One line about the limited apps.
    QString managedSummary() const;

    // Set by the child agent.
    void setPhase(Phase phase) { publish(m_phase, phase, &ChildPublished::phaseChanged); }
    void setIsSolo(bool solo) { publish(m_isSolo, solo, &ChildPublished::isSoloChanged); }
    void setEnforcing(bool enforcing) { publish(m_enforcing, enforcing, &ChildPublished::enforcingChanged); }
    void setNow(Date now) { publish(m_now, now, &ChildPublished::nowChanged); }
    void setConnection(RealtimeClient::Status status)
    {
        publish(m_connection, status, &ChildPublished::connectionStatusChanged);
    }
    void setExtraTimeNote(std::optional<QString> note)
    {
        publish(m_extraTimeNote, std::move(note), &ChildPublished::extraTimeNoteChanged);
    }
    // `tellsLimited`: whether the action tells of a limited computer;
    // nothing when of neither.
    void setLastParentAction(std::optional<QString> text, std::optional<bool> tellsLimited = std::nullopt)
    {
        m_lastParentActionLimited = tellsLimited;
        publish(m_lastParentAction, std::move(text), &ChildPublished::lastParentActionChanged);
    }
    void setExtraRequestMinutes(int minutes)
    {
        publish(m_extraRequestMinutes, minutes, &ChildPublished::extraRequestMinutesChanged);
    }
    void setExtraCanRequest(bool can) { publish(m_extraCanRequest, can, &ChildPublished::extraCanRequestChanged); }
    void setExtraPending(bool pending) { publish(m_extraPending, pending, &ChildPublished::extraPendingChanged); }
    // The control shows a request as pending while it is on its way too.
    void setExtraAsking(bool asking) { publish(m_extraAsking, asking, &ChildPublished::extraPendingChanged); }

Q_SIGNALS:
    // Any published field changed.
    void changed();
    void phaseChanged();
    void isSoloChanged();
    void enforcingChanged();
    void selfEnrolledChanged();
    void deviceIdChanged();
    void childNameChanged();
    void pairingCodeChanged();
    void pairingSecondsLeftChanged();
    void pairingErrorChanged();
    void stateChanged();
    void nowChanged();
    void connectionStatusChanged();
    void lastSyncAtChanged();
    void serverRejectedChanged();
    void extraTimeNoteChanged();
    void lastClosedAppChanged();
    void lastParentActionChanged();
    void extraRequestMinutesChanged();
    void extraCanRequestChanged();
    void extraPendingChanged();
    void keychainNoteChanged();

private:
    template <typename T>
    void publish(T &field, T value, void (ChildPublished::*signal)())
    {
        if (field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
        Q_EMIT changed();
    }

    // Announces a collaborator's change as this object's own.
    template <typename Sender>
    void forward(const Sender &sender, void (Sender::*from)(), void (ChildPublished::*to)())
    {
        connect(&sender, from, this, [this, to] {
            Q_EMIT(this->*to)();
            Q_EMIT changed();
        });
    }

    ChildState::Reason reasonNow() const;

    const Sources m_sources;
    Phase m_phase = Phase::pairing;
    bool m_isSolo = false;
    bool m_enforcing = false;
    Date m_now;
    RealtimeClient::Status m_connection = RealtimeClient::Status::disconnected;
    std::optional<QString> m_extraTimeNote;
    std::optional<QString> m_lastParentAction;
    std::optional<bool> m_lastParentActionLimited;
    int m_extraRequestMinutes = 15;
    bool m_extraCanRequest = true;
    bool m_extraPending = false;
    // A request for extra time is on its way to the service.
    bool m_extraAsking = false;
};

#pragma once

#include "rules/extraaskrule.h"
#include "server/realtimeclient.h"

#include <QObject>
#include <QString>

#include <optional>

// What the child screens use of this computer's child agent and of the
// application around it: the agent's state as they show it, taken at one
// moment, what the child does on them (asking for extra time, a new pairing
// code), the choice of this computer's mode, and the way to the parent PIN
// gate. The agent and the application model stand behind it in the
// application; tests plug in a fake.
class ChildConsole : public QObject
{
    Q_OBJECT

public:
    // What the child's screen says of a paired computer that has no secret
    // at hand: its keychain is locked, or a parent must pair it again.
    enum class KeychainNote { none, locked, pairAgain };

    // The agent's published state, read at one moment.
    struct Status
    {
        bool selfEnrolled = false;
        bool isSolo = false;
        // Limits are enforced on this computer now.
        bool enforcing = false;
        QString childName = {};
        RealtimeClient::Status connection = RealtimeClient::Status::disconnected;
        bool isLocked = false;
        QString headline = {};
        std::optional<qint64> secondsUntilChange = {};
        QString countdownCaption = {};
        QString managedSummary = {};
        std::optional<QString> lastParentAction = {};
        std::optional<QString> lastClosedApp = {};
        ExtraAskRule::Show askShow = ExtraAskRule::Show::hidden;
        int extraRequestMinutes = 15;
        std::optional<QString> extraTimeNote = {};
        bool serverRejected = false;
        KeychainNote keychainNote = KeychainNote::none;
        // The code a parent enters to pair this computer (again).
        QString pairingCode = {};
        // The agent waits to be paired.
        bool pairing = false;
        int pairingSecondsLeft = 0;
        std::optional<QString> pairingError = {};
    };

    using QObject::QObject;

    virtual Status status() const = 0;

    // Asks the parents for `minutes` more minutes when the agent offers
    // asking; the outcome shows in the status.
    virtual void askExtraTime(int minutes) = 0;
    // Enters pairing and asks for a new code.
    virtual void beginPairing() = 0;

    // The first screen's choice: a child's computer, or a parent's.
    virtual void chooseChild() = 0;
    virtual void chooseParent() = 0;
    // This computer is under a child's limits.
    virtual bool isManagedDevice() const = 0;
    // Back to the choice of mode.
    virtual void changeModeAuthorized() = 0;
    // Brings the main window forward with the parent PIN gate of the
    // parent's menu, whatever gate was open.
    virtual void openParentMenu() = 0;

Q_SIGNALS:
    // Any field of the status changed.
    void changed();
    // Pairing began or ended; changed() follows.
    void phaseChanged();
};

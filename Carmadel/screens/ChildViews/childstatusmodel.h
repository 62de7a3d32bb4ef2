#pragma once

#include "Child/childcontroller.h"
#include "rules/extraaskrule.h"
#include "server/realtimeclient.h"

#include <QColor>
#include <QString>

#include <optional>

// What the child's status screen reads of the agent, taken at one moment.
struct ChildStatusInput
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
    ChildController::KeychainNote keychainNote = ChildController::KeychainNote::none;
    // The code a parent enters to pair this computer again.
    QString pairingCode = {};

    static ChildStatusInput read(const ChildController &child);
};

// What the child's status screen shows.
struct ChildStatusModel
{
    QString title;
    // The online dot, when one is shown, and whether it is lit.
    std::optional<bool> dot;
    QString statusLine;
    // One of the application's own icons.
    QString icon;
    QString headline;
    // The countdown text, its colour and the caption under it.
    std::optional<QString> countdown;
    QColor countdownColor;
    QString caption;
    QString summary;
    std::optional<QString> parentAction;
    std::optional<QString> closedApp;
    ExtraAskRule::Show ask = ExtraAskRule::Show::hidden;
    // The ask button's title, the waiting card's or the used-today card's text.
    QString askText;
    // The note under the ask button.
    std::optional<QString> askNote;
    bool serverNotice = false;
    // What the keychain's state means for the child: it is locked, or a
    // parent must pair the computer again (with the code to enter).
    std::optional<QString> keychainNote;

    bool operator==(const ChildStatusModel &) const = default;

    static ChildStatusModel of(const ChildStatusInput &input);
};

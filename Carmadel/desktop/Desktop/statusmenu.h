#pragma once

#include "rules/approute.h"
#include "rules/extraaskrule.h"
#include "texts/mactext.h"

#include <QList>
#include <QString>

#include <optional>

// What the status item shows, read from the model and the two controllers at
// the moment the item is drawn or its menu opens.
struct StatusMenuSnapshot
{
    struct Device
    {
        QString name;
        bool liveOnline = false;
        std::optional<QString> lockState;
        bool operator==(const Device &) const = default;
    };

    AppRoute::Screen screen = AppRoute::Screen::welcome;
    bool managed = false;      // under the child limits now
    bool solo = false;         // the older solo mode
    bool locked = false;       // the child agent's lock state
    bool childPairing = false; // the child agent waits to be paired
    QString headline;          // worded by the child agent
    QString countdownCaption;  // worded by the child agent
    std::optional<qint64> secondsUntilChange;
    bool connected = false; // the realtime link is up
    QString pairingCode;
    int extraRequestMinutes = 0;
    // How the child's window offers asking for more time now: the menu
    // offers it exactly when the window shows the ask button.
    ExtraAskRule::Show askShow = ExtraAskRule::Show::hidden;
    int requestCount = 0;  // extra-time requests waiting
    QList<Device> devices; // the family's devices, in the console's order
    bool launchAtLogin = false;

    bool operator==(const StatusMenuSnapshot &) const = default;
};

// What a menu entry does when chosen.
enum class StatusAction {
    none,
    askExtra,
    parentLogout,
    toggleParentLogin,
    checkForUpdate,
    openWindow,
    parentMenu,
    quit,
};

// One entry of the status menu. Information lines have no action of their
// own: the tray shows them as entries that open the window; no entry has a key: a tray menu is chosen from with the
// pointer or the arrow keys, and keys of the window do nothing there; `text` is what the entry reads in the interface
// language in force, made from `textKey` and `args` where the entry has a key.
struct StatusMenuEntry
{
    enum class Kind { info, action, separator };

    Kind kind = Kind::info;
    QString textKey;
    MacText::Args args;
    QString text;
    StatusAction action = StatusAction::none;
    bool checkable = false;
    bool checked = false;

    bool operator==(const StatusMenuEntry &) const = default;
};

// The entries of the status menu, in order.
QList<StatusMenuEntry> buildStatusMenu(const StatusMenuSnapshot &snapshot);

// How the status icon looks: the mascot dimmed on a locked managed computer,
// and on the parent console the number of waiting requests.
struct StatusIconLook
{
    qreal opacity = 1.0;
    int count = 0;
    // " 3" for three requests; empty without any.
    QString title;
    bool operator==(const StatusIconLook &) const = default;
};

StatusIconLook statusIconLook(const StatusMenuSnapshot &snapshot);

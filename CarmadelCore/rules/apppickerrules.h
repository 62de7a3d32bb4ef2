#pragma once

#include "childstate.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

// How the limited-app editor behind the parent PIN changes a selection,
// whether it can save, whether an empty list needs a confirmation, and the
// app-policy command payload it sends.
namespace AppPickerRules {

// One state of the editor.
struct Snapshot
{
    Snapshot() = default;
    // Any mode other than "ALLOWLIST" becomes "BLOCKLIST".
    Snapshot(const QString &mode, QSet<QString> blocked, QSet<QString> allowed);

    QString mode = RestrictionMode::blocklist;
    QSet<QString> blocked;
    QSet<QString> allowed;

    bool operator==(const Snapshot &) const = default;

    // The set the mode uses, and the other one.
    const QSet<QString> &active() const;
    const QSet<QString> &other() const;
};

// The snapshot the editor starts from: the state's list in its mode (the
// built-in list for a block list the parents never sent).
Snapshot initial(const ChildState &state);

// Selects (`on`) or deselects apps in `mode`, which becomes the snapshot's
// mode. Protected apps are never selected; selecting clears the other list.
Snapshot toggle(const Snapshot &snapshot, const QSet<QString> &apps, const QString &mode, bool on);
Snapshot toggle(const Snapshot &snapshot, const QString &app, const QString &mode, bool on);

// A different mode or a different active set; the other set does not count.
bool hasChanges(const Snapshot &initial, const Snapshot &current);
bool canSave(const Snapshot &initial, const Snapshot &current, bool appsLoaded, bool saving);
// The list that would be saved (protected apps left out) is empty: an empty
// block list closes nothing, an empty allow list closes every regular app.
bool needsEmptyConfirmation(const Snapshot &snapshot);

// The name of an app of the built-in list, by which the editor shows it on a
// computer that does not have it; nothing for any other identifier.
std::optional<QString> builtInName(const QString &app);

// "managedPackages" (the active set without protected apps, sorted),
// "otherModePackages" (always empty) and "restrictionMode".
QJsonObject payload(const Snapshot &snapshot);

} // namespace AppPickerRules

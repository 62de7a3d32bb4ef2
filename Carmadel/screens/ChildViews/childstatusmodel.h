#pragma once

#include "Ports/childconsole.h"
#include "rules/extraaskrule.h"

#include <QColor>
#include <QString>

#include <optional>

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

    static ChildStatusModel of(const ChildConsole::Status &input);
};

/*
 * Turns one status of the console into the texts and flags of the child's status screen, keeping
 * nothing between calls. `of` starts from a default model and fills in only what applies, so an
 * optional left alone means that part has nothing to show. Lock state, countdown, ask state and
 * keychain note are decided independently of one another.
 */
#include "childstatusmodel.h"

#include "UI/brand.h"
#include "UI/screentext.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

namespace {

using ScreenText::text;

// The first match wins: self-enrolment comes before solo use, and a child's name is looked at only
// when neither holds.
QString titleOf(const ChildConsole::Status &input)
{
    if (input.selfEnrolled)
        return text("lending.child_title");
    if (input.isSolo)
        return QStringLiteral("Carmadel");
    if (!input.childName.isEmpty())
        return text("child.device_of", {{QStringLiteral("a"), input.childName}});
    return text("common.child_device");
}

} // namespace

ChildStatusModel ChildStatusModel::of(const ChildConsole::Status &input)
{
    ChildStatusModel model;
    model.title = titleOf(input);
    // A solo computer leaves `dot` without a value, which is neither online nor offline, so no dot
    // is shown.
    if (input.isSolo) {
        model.statusLine = text("legacy.solo_note");
    } else {
        const bool online = input.connection == RealtimeClient::Status::connected;
        model.dot = online;
        // Offline, the line says that limits still work only while they do.
        model.statusLine = text(online ? "child.connected" : input.enforcing ? "child.offline" : "device.offline");
    }
    model.icon = input.isLocked ? QStringLiteral("bedtime") : QStringLiteral("timer");
    model.headline = input.headline;
    // Zero still counts as a countdown. A missing or negative value leaves the text, colour and
    // caption all unset.
    if (input.secondsUntilChange && *input.secondsUntilChange >= 0) {
        model.countdown = VietLabels::clock(*input.secondsUntilChange);
        model.countdownColor = input.isLocked ? Brand::coral : Brand::green;
        model.caption = input.countdownCaption;
    }
    model.summary = input.managedSummary;
    // The last parent action, where it says more than the headline does.
    if (input.lastParentAction != input.headline)
        model.parentAction = input.lastParentAction;
    // Needs both the lock and a recorded app: once unlocked, the line goes even if an app is still
    // on record.
    if (input.isLocked && input.lastClosedApp)
        model.closedApp = text("child.just_closed", {{QStringLiteral("a"), *input.lastClosedApp}});
    model.ask = input.askShow;
    switch (input.askShow) {
    case ExtraAskRule::Show::hidden:
        break;
    case ExtraAskRule::Show::button:
        model.askText = text("child.ask_btn", {{QStringLiteral("a"), QString::number(input.extraRequestMinutes)}});
        model.askNote = input.extraTimeNote;
        break;
    case ExtraAskRule::Show::pending:
        model.askText = text("child.ask_waiting");
        break;
    case ExtraAskRule::Show::usedToday:
        // The status's own note replaces the standard text here, while for the button it is a
        // separate line under it.
        model.askText = input.extraTimeNote.value_or(text("child.asked_today"));
        break;
    }
    model.serverNotice = input.serverRejected;
    switch (input.keychainNote) {
    case ChildConsole::KeychainNote::none:
        break;
    case ChildConsole::KeychainNote::locked:
        model.keychainNote = text("child.keychain_locked");
        break;
    // An empty code shows as "…", and an error follows on a line of its own under the sentence.
    case ChildConsole::KeychainNote::pairAgain:
        // Until the service issues a code there is none to show.
        model.keychainNote
            = text("child.pair_again",
                   {{QStringLiteral("a"), input.pairingCode.isEmpty() ? QStringLiteral("…") : input.pairingCode}});
        // Why no code is shown, or that another family's confirmation was
        // refused.
        if (input.pairingError)
            *model.keychainNote += u'\n' + *input.pairingError;
        break;
    }
    return model;
}

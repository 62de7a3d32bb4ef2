#include "childstatusmodel.h"

#include "UI/brand.h"
#include "texts/mactext.h"
#include "texts/vietlabels.h"

namespace {

QString t(const char *key, const MacText::Args &args = {})
{
    return MacText::t(QString::fromLatin1(key), args);
}

QString titleOf(const ChildConsole::Status &input)
{
    if (input.selfEnrolled)
        return t("lending.child_title");
    if (input.isSolo)
        return QStringLiteral("Carmadel");
    if (!input.childName.isEmpty())
        return t("child.device_of", {{QStringLiteral("a"), input.childName}});
    return t("common.child_device");
}

} // namespace

ChildStatusModel ChildStatusModel::of(const ChildConsole::Status &input)
{
    ChildStatusModel model;
    model.title = titleOf(input);
    if (input.isSolo) {
        model.statusLine = t("legacy.solo_note");
    } else {
        const bool online = input.connection == RealtimeClient::Status::connected;
        model.dot = online;
        // Offline, the line says that limits still work only while they do.
        model.statusLine = t(online ? "child.connected" : input.enforcing ? "child.offline" : "device.offline");
    }
    model.icon = input.isLocked ? QStringLiteral("bedtime") : QStringLiteral("timer");
    model.headline = input.headline;
    if (input.secondsUntilChange && *input.secondsUntilChange >= 0) {
        model.countdown = VietLabels::clock(*input.secondsUntilChange);
        model.countdownColor = input.isLocked ? Brand::coral : Brand::green;
        model.caption = input.countdownCaption;
    }
    model.summary = input.managedSummary;
    // The last parent action, where it says more than the headline does.
    if (input.lastParentAction != input.headline)
        model.parentAction = input.lastParentAction;
    if (input.isLocked && input.lastClosedApp)
        model.closedApp = t("child.just_closed", {{QStringLiteral("a"), *input.lastClosedApp}});
    model.ask = input.askShow;
    switch (input.askShow) {
    case ExtraAskRule::Show::hidden:
        break;
    case ExtraAskRule::Show::button:
        model.askText = t("child.ask_btn", {{QStringLiteral("a"), QString::number(input.extraRequestMinutes)}});
        model.askNote = input.extraTimeNote;
        break;
    case ExtraAskRule::Show::pending:
        model.askText = t("child.ask_waiting");
        break;
    case ExtraAskRule::Show::usedToday:
        model.askText = input.extraTimeNote.value_or(t("child.asked_today"));
        break;
    }
    model.serverNotice = input.serverRejected;
    switch (input.keychainNote) {
    case ChildConsole::KeychainNote::none:
        break;
    case ChildConsole::KeychainNote::locked:
        model.keychainNote = t("child.keychain_locked");
        break;
    case ChildConsole::KeychainNote::pairAgain:
        // Until the service issues a code there is none to show.
        model.keychainNote = t("child.pair_again", {{QStringLiteral("a"), input.pairingCode.isEmpty()
                                                                              ? QStringLiteral("…")
                                                                              : input.pairingCode}});
        // Why no code is shown, or that another family's confirmation was
        // refused.
        if (input.pairingError)
            *model.keychainNote += u'\n' + *input.pairingError;
        break;
    }
    return model;
}

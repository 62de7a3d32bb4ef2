/*
 * Turns a snapshot into the rows of the tray menu and the look of the icon, without touching any
 * widget. buildStatusMenu() puts the product name first, then the block for the current screen,
 * then the tail shared by all screens. Rows are made in layers: info() sets the text, infoKey()
 * adds the key and arguments it came from, action() adds what choosing it does. Nothing is kept
 * between calls, so the same snapshot gives the same rows as long as the language stays the same.
 */
#include "statusmenu.h"

#include "texts/vietlabels.h"

using Screen = AppRoute::Screen;
using Kind = StatusMenuEntry::Kind;

namespace {

// Keeps a large family from filling the menu; devices past the eighth get no row.
constexpr int maxDevices = 8;
const QString productName = QStringLiteral("Carmadel");

// Sets no kind, as a fresh entry is already an information line, and no key, as the text is ready
// made.
StatusMenuEntry info(const QString &text)
{
    StatusMenuEntry entry;
    entry.text = text;
    return entry;
}

StatusMenuEntry infoKey(const QString &key, const MacText::Args &args = {})
{
    StatusMenuEntry entry = info(MacText::t(key, args));
    entry.textKey = key;
    entry.args = args;
    return entry;
}

StatusMenuEntry action(const QString &key, StatusAction what, const MacText::Args &args = {})
{
    StatusMenuEntry entry = infoKey(key, args);
    entry.kind = Kind::action;
    entry.action = what;
    return entry;
}

StatusMenuEntry separator()
{
    StatusMenuEntry entry;
    entry.kind = Kind::separator;
    return entry;
}

// No state at all, or one not named here, falls through to the normal wording.
QString stateKey(const std::optional<QString> &lockState)
{
    if (lockState == u"LOCKED")
        return QStringLiteral("menu.st_limited");
    if (lockState == u"TEMP_ALLOWED")
        return QStringLiteral("menu.st_extra");
    if (lockState == u"PAUSED")
        return QStringLiteral("menu.st_off");
    return QStringLiteral("menu.st_normal");
}

StatusMenuEntry deviceLine(const StatusMenuSnapshot::Device &device)
{
    // Offline whatever its lock state: the last one known may be stale.
    StatusMenuEntry entry = infoKey(device.liveOnline ? stateKey(device.lockState) : QStringLiteral("menu.st_offline"));
    // Only the text gains the dot and the name, as in "● Tablet: " before the state. The key still
    // stands for the state alone, so the full row cannot be made again from it.
    entry.text = (device.liveOnline ? u"\u25CF "_qs : u"\u25CB "_qs) + device.name + u": "_qs + entry.text;
    return entry;
}

void appendChildState(QList<StatusMenuEntry> &entries, const StatusMenuSnapshot &snapshot)
{
    entries.append(info(snapshot.headline));
    // Tested for presence, not for value: a countdown that has reached 0 still gets its line.
    if (snapshot.secondsUntilChange)
        entries.append(info(snapshot.countdownCaption + u": "_qs + VietLabels::duration(*snapshot.secondsUntilChange)));
}

// Appends what belongs to one screen only; the separator before the tail is left to appendTail().
void appendScreenBlock(QList<StatusMenuEntry> &entries, const StatusMenuSnapshot &snapshot)
{
    switch (snapshot.screen) {
    case Screen::child:
    case Screen::pairing:
        // Solo is asked before pairing, so a solo child gets just its state: no pairing code, no
        // connection line and no ask row. On the pairing screen the solo flag has no say.
        if (snapshot.screen == Screen::child && snapshot.solo) {
            appendChildState(entries, snapshot);
        } else if (snapshot.childPairing) {
            entries.append(infoKey(QStringLiteral("menu.waiting_pair"), {{u"a"_qs, snapshot.pairingCode}}));
        } else {
            appendChildState(entries, snapshot);
            entries.append(snapshot.connected ? infoKey(QStringLiteral("child.connected"))
                                              : infoKey(QStringLiteral("menu.offline")));
            // Any other way of offering more time leaves out both the row and its separator.
            if (snapshot.askShow == ExtraAskRule::Show::button) {
                entries.append(separator());
                entries.append(action(QStringLiteral("menu.ask_extra"), StatusAction::askExtra,
                                      {{u"a"_qs, QString::number(snapshot.extraRequestMinutes)}}));
            }
        }
        break;
    case Screen::parentHome: {
        if (snapshot.requestCount > 0) {
            const QString key = QStringLiteral("menu.pending_requests");
            StatusMenuEntry requests = infoKey(key, {{u"a"_qs, QString::number(snapshot.requestCount)}});
            // The counted wording replaces the text infoKey() made, while the key and the
            // arguments stay as they were.
            requests.text = MacText::count(key, snapshot.requestCount);
            entries.append(requests);
        }
        // mid() stops at the end of a shorter list, so three devices give three rows and ten give
        // eight.
        for (const auto &device : snapshot.devices.mid(0, maxDevices))
            entries.append(deviceLine(device));
        entries.append(separator());
        entries.append(action(QStringLiteral("common.sign_out"), StatusAction::parentLogout));
        // A managed computer gets no switch for starting at login. Elsewhere the tick comes from
        // the snapshot, so it changes only when the menu is built from a newer one.
        if (!snapshot.managed) {
            auto toggle = action(QStringLiteral("menu.launch_login"), StatusAction::toggleParentLogin);
            toggle.checkable = true;
            toggle.checked = snapshot.launchAtLogin;
            entries.append(toggle);
        }
        break;
    }
    case Screen::login:
        entries.append(infoKey(QStringLiteral("menu.not_signed_in")));
        break;
    case Screen::welcome:
        entries.append(infoKey(QStringLiteral("menu.no_mode")));
        break;
    }
}

// The managed state changes the wording of the update and quit rows but not their actions, and
// adds the row for parents between them.
void appendTail(QList<StatusMenuEntry> &entries, const StatusMenuSnapshot &snapshot)
{
    entries.append(separator());
    entries.append(
        action(snapshot.managed ? QStringLiteral("menu.check_update_parent") : QStringLiteral("menu.check_update"),
               StatusAction::checkForUpdate));
    entries.append(action(QStringLiteral("menu.open"), StatusAction::openWindow));
    if (snapshot.managed) {
        auto parents = action(QStringLiteral("child.for_parents"), StatusAction::parentMenu);
        // The dots are added to the text alone, so a row made again from its key would lack them.
        parents.text += u"..."_qs;
        entries.append(parents);
    }
    entries.append(action(snapshot.managed ? QStringLiteral("menu.quit_parent") : QStringLiteral("menu.quit"),
                          StatusAction::quit));
}

} // namespace

QList<StatusMenuEntry> buildStatusMenu(const StatusMenuSnapshot &snapshot)
{
    QList<StatusMenuEntry> entries{info(productName)};
    appendScreenBlock(entries, snapshot);
    appendTail(entries, snapshot);
    return entries;
}

// Dimming needs both flags: a managed computer that is not locked stays at 1.0. Requests count on
// the parent home only; with 3 waiting there, the title's leading space lets the tooltip join it
// straight to the product name as "Carmadel 3", while on any other screen the count is 0 and the
// title stays empty.
StatusIconLook statusIconLook(const StatusMenuSnapshot &snapshot)
{
    StatusIconLook look;
    look.opacity = snapshot.managed && snapshot.locked ? 0.55 : 1.0;
    look.count = snapshot.screen == Screen::parentHome ? int(snapshot.requestCount) : 0;
    if (look.count > 0)
        look.title = u" "_qs + QString::number(look.count);
    return look;
}

/*
 * Copies the agent's published values into the status menu's snapshot and carries out the menu's
 * request for extra time.
 */
#include "childstatusitem.h"

#include "Child/childcontroller.h"

namespace ChildStatusItem {

void read(const ChildController &child, StatusMenuSnapshot &snapshot)
{
    const ChildPublished &shown = child.published();
    snapshot.solo = shown.isSolo();
    snapshot.locked = shown.isLocked();
    // Any other phase leaves this false.
    snapshot.childPairing = shown.phase() == ChildPublished::Phase::pairing;
    snapshot.headline = shown.headline();
    snapshot.countdownCaption = shown.countdownCaption();
    snapshot.secondsUntilChange = shown.secondsUntilChange();
    snapshot.connected = shown.connection() == RealtimeClient::Status::connected;
    snapshot.pairingCode = shown.pairingCode();
    snapshot.extraRequestMinutes = shown.extraRequestMinutes();
    snapshot.askShow = shown.askShow();
}

QCoro::Task<> askExtra(QPointer<ChildController> child)
{
    // The QPointer turns null when the agent is destroyed, so it is tested here and again after
    // the wait, during which the agent may have gone.
    if (!child)
        co_return;
    const int minutes = child->published().extraRequestMinutes();
    co_await child->askExtraTime(minutes);
    if (!child)
        co_return;
    child->notify(QStringLiteral("Carmadel"), child->published().extraTimeNote().value_or(QString()),
                  QStringLiteral("ask"));
}

} // namespace ChildStatusItem

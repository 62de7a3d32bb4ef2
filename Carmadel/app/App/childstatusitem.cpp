#include "childstatusitem.h"

#include "Child/childcontroller.h"

namespace ChildStatusItem {

void read(const ChildController &child, StatusMenuSnapshot &snapshot)
{
    snapshot.solo = child.isSolo();
    snapshot.locked = child.isLocked();
    snapshot.childPairing = child.phase() == ChildController::Phase::pairing;
    snapshot.headline = child.headline();
    snapshot.countdownCaption = child.countdownCaption();
    snapshot.secondsUntilChange = child.secondsUntilChange();
    snapshot.connected = child.connection() == RealtimeClient::Status::connected;
    snapshot.pairingCode = child.pairingCode();
    snapshot.extraRequestMinutes = child.extraRequestMinutes();
    snapshot.askShow = child.askShow();
}

QCoro::Task<> askExtra(QPointer<ChildController> child)
{
    if (!child)
        co_return;
    const int minutes = child->extraRequestMinutes();
    co_await child->askExtraTime(minutes);
    if (!child)
        co_return;
    child->notify(QStringLiteral("Carmadel"), child->extraTimeNote().value_or(QString()), QStringLiteral("ask"));
}

} // namespace ChildStatusItem

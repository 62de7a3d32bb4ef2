#pragma once

#include "Desktop/statusmenu.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class ChildController;

// The child agent's part of the status item.
namespace ChildStatusItem {

// Fills the child agent's values of a status snapshot.
void read(const ChildController &child, StatusMenuSnapshot &snapshot);

// The menu's ask entry: asks the parents for the minutes the agent offers at
// this moment, then posts its note (empty when there is none) as the "ask"
// notification.
QCoro::Task<> askExtra(QPointer<ChildController> child);

} // namespace ChildStatusItem

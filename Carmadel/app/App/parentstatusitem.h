#pragma once

#include "Desktop/statusmenu.h"

class ParentController;

// The parent console's part of the status item.
namespace ParentStatusItem {

// Fills the waiting requests and the family's devices of a status snapshot.
void read(const ParentController &parent, StatusMenuSnapshot &snapshot);

} // namespace ParentStatusItem

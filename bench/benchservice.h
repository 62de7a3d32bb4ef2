#pragma once

#include "support/carmadelprocesses.h"
#include "support/fakefamilyservice.h"

// The parent locks the computer over the realtime link.
void pushLock(FakeFamilyService &service);

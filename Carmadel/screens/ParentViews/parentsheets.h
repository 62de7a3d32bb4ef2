#pragma once

// The parent console's sheets. Each is window-modal, deletes itself when
// closed and starts afresh on every presentation; each is built once and
// shows its model's changes in place.
#include "adddevicesheet.h"
#include "scheduleeditorsheet.h"
#include "signedindevicessheet.h"
#include "userpinsheet.h"

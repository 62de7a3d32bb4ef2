#pragma once

// Why the parent PIN gate is open.
enum class GateIntent {
    childMenu, // the parent's menu of actions on this computer
    quit,      // quitting a managed child computer
    update,    // installing an update on a managed child computer
};

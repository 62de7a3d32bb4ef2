#pragma once

class AppDelegate;
class AppModel;
class ShellHooksRelay;
class ShellView;
class Updater;

namespace Platform {
class LaunchAgent;
}

// The parts of the running application that talk across subsystems.
struct Wiring
{
    AppModel &model;
    AppDelegate &delegate;
    ShellView &view;
    // What the child agent asks of the shell: made before the view.
    ShellHooksRelay &childHooks;
    Updater &updater;
    Platform::LaunchAgent &launchAgent;
};

// Makes every connection between the subsystems, once: the status item
// follows the model and the parent console's lists, the child agent's toasts
// and refreshes reach the view, the updater quits through the delegate and
// the quit rule, and a quit while the agent runs stops its service.
void wire(const Wiring &parts);

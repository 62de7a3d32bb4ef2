#pragma once

class AppDelegate;
class AppModel;
class ChildShellHooksAdapter;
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
    ChildShellHooksAdapter &childHooks;
    Updater &updater;
    Platform::LaunchAgent &launchAgent;
};

// Makes every connection between the subsystems, once: the status item
// follows the model, the parent console's lists and the child agent's state,
// the child agent's toasts reach the view, the parent console reloads when
// the application becomes active, the updater quits through the delegate and
// the quit rule, and a quit while the agent runs stops its service.
void wire(const Wiring &parts);

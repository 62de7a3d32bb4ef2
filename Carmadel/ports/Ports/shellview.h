#pragma once

#include "childshellhooks.h"

// What the shell shows: the main window, the main menu and the status item.
// The interface plugs in its own; until then the shell runs headless.
class ShellView : public ChildShellHooks
{
public:
    // Brings the main window to the front, creating it the first time.
    virtual void showWindow() = 0;
    // The main window is visible and not miniaturized.
    virtual bool windowShown() const = 0;
    // Keeps the application out of the task bar while no window is shown.
    virtual void stayInBackground() = 0;
    // Called once at launch; a menu that belongs to the window may wait for it.
    virtual void setupMainMenu() = 0;
    virtual void setupStatusItem() = 0;
    // Redraws the status item from the current state. Main thread only.
    virtual void refreshStatusItem() = 0;
};

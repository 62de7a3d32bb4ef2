#pragma once

// Whether the screens of the child agent and the parent console can be seen:
// while the main window is shown and not minimised, or while the tray menu is
// open. Each event gives the visibility to tell both sides.
class WindowPresence
{
public:
    bool windowShown();
    bool windowClosed();
    bool windowMinimized();
    bool windowRestored();
    bool menuOpened();
    bool menuClosed();

    bool menuOpen() const { return m_menuOpen; }

private:
    bool m_windowVisible = false; // shown and not minimised
    bool m_menuOpen = false;
};

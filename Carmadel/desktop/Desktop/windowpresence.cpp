/*
 * Keeps two independent flags; each event updates one and returns whether either is now set, so
 * closing the window while the menu is open still gives true.
 */
#include "windowpresence.h"

bool WindowPresence::windowShown()
{
    m_windowVisible = true;
    return true;
}

bool WindowPresence::windowClosed()
{
    m_windowVisible = false;
    return m_menuOpen;
}

bool WindowPresence::windowMinimized()
{
    m_windowVisible = false;
    return m_menuOpen;
}

bool WindowPresence::windowRestored()
{
    m_windowVisible = true;
    return true;
}

bool WindowPresence::menuOpened()
{
    m_menuOpen = true;
    return true;
}

bool WindowPresence::menuClosed()
{
    m_menuOpen = false;
    return m_windowVisible;
}

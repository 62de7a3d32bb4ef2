#pragma once

// Whether someone can be using the computer: it counts as in use only while
// the computer is awake, its screens are on, the user's session is in front
// and the screen is unlocked. Waking up to the lock screen is not use.
struct ScreenPresence
{
    bool systemAwake = true;
    bool screensAwake = true;
    bool sessionActive = true;
    bool unlocked = true;

    bool active() const { return systemAwake && screensAwake && sessionActive && unlocked; }
    bool operator==(const ScreenPresence &) const = default;
};

#pragma once

#include <QString>

class QProcessEnvironment;

// The Qt platforms the process asks for, in order, before it creates the
// application: X11 first wherever the session offers it (DISPLAY set, on an
// X11 session or through XWayland on a Wayland one) and the user chose no
// platform, because the toast and the mascot need X11 for their placement,
// their stacking and their click-through. Qt tries each in turn, so a
// DISPLAY that names an X server nobody can reach (a stale value in the user
// manager's environment) falls back to Wayland where the session has it, and
// else to a process without windows that still enforces the limits, instead
// of ending the start. Empty to leave the choice to Qt.
QString overlayPlatform(const QProcessEnvironment &environment);

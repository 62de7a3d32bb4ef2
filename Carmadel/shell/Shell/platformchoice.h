#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QProcessEnvironment;

// The Qt platforms the process asks for, chosen before it creates the
// application. Qt tries them in turn, and the list always ends in one that
// needs no display (offscreen): a session without a display, a DISPLAY that
// names an X server nobody can reach (a stale value in the user manager's
// environment) or a platform plugin that is not installed never ends the
// start, and the agent enforces the limits without windows.
//
// The user's choice comes first: "-platform" on the command line, else
// QT_QPA_PLATFORM. Without one, X11 comes first wherever the session offers
// it (DISPLAY set, on an X11 session or through XWayland on a Wayland one),
// because the toast and the mascot need X11 for their placement, their
// stacking and their click-through; then Wayland where the session has it
// (WAYLAND_DISPLAY set).
class PlatformChoice
{
public:
    PlatformChoice(int argc, char **argv, const QProcessEnvironment &environment);
    PlatformChoice(const PlatformChoice &) = delete;
    PlatformChoice &operator=(const PlatformChoice &) = delete;

    // The list handed to Qt, such as "xcb;wayland;offscreen".
    QString platforms() const { return QString::fromLocal8Bit(m_platforms); }

    // The arguments for the application object, which it may shorten: the
    // process's own, the user's "-platform" taken out, and the list first.
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

    // Whether a platform ("offscreen", "xcb:…") opens no display, so that no
    // window shows on it.
    static bool needsNoDisplay(const QString &platform);

    // For the diagnostic log: the platform that Qt took and why.
    QString report(const QString &taken) const;

private:
    // The program's name where the process was given none.
    QByteArray m_program{"carmadel"};
    QByteArray m_platformFlag{"-platform"};
    QByteArray m_platforms;
    std::vector<char *> m_argv;
    int m_argc = 0;
    // Where the user's choice came from ("-platform", "QT_QPA_PLATFORM"),
    // or the session's displays when the user made none.
    QString m_reason;
};

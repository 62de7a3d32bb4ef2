#pragma once

#include "Platform/linux/desktopentries.h"
#include "Platform/linux/programfiles.h"

#include <QTemporaryDir>

namespace Fuzz {

// A computer below a temporary folder for the targets that read desktop
// entries: one system app, org.example.Fixed, running /usr/bin/fixed, a data
// folder of the user's with an entry of that id that would rename it, hide it
// and run another program (it is checked once that it does not), and an empty
// data folder of the user's for an input. One serves the whole run.
class DesktopComputer
{
    QTemporaryDir m_root;

public:
    static DesktopComputer &instance();

    // The system's and the user's data folders.
    QString system;
    QString user;
    QString own;
    Platform::ProgramFiles files;
    // The system app as read alone.
    Platform::DesktopApp fixed;

    // Checks what no entry may change: the system app keeps its name and
    // its program, listed once; every other app is a hidden helper, and runs
    // only whole paths with every link resolved.
    void checkEntries(const Platform::DesktopEntries &entries) const;

private:
    DesktopComputer();
};

} // namespace Fuzz

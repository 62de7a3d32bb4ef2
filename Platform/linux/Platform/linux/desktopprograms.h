#pragma once

#include "Platform/linux/programfiles.h"

#include <QString>

namespace Platform {

// Which running processes are the desktop's own programs: a component of the
// desktop (its shell, session manager, screen locker and the like) run from a
// file only an administrator can change. Anything the user runs may take a
// desktop service's name on the session bus; only these speak for the desktop.
class DesktopPrograms
{
public:
    // `proc` is where the processes are listed ("/proc" but in tests).
    explicit DesktopPrograms(ProgramFiles files = ProgramFiles(), QString proc = QStringLiteral("/proc"));

    bool runs(qint64 pid) const;

private:
    ProgramFiles m_files;
    QString m_proc;
};

} // namespace Platform

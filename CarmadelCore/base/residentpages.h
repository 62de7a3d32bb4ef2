#pragma once

#include <QStringList>

// Memory a one-off task brought in and the process no longer needs.
namespace ResidentPages {

// Hands back to the system the pages of the named shared libraries (file
// names starting with one of `libraries`, such as "libicudata.so") that hold
// only what their file holds: the read-only code and data a task paged in.
// They stay in the system's file cache, so a later use maps them again at the
// cost of a page fault each; pages the process wrote (relocated data, its
// variables) are kept. Returns the bytes that were resident in them.
qint64 releaseLibraries(const QStringList &libraries);

} // namespace ResidentPages

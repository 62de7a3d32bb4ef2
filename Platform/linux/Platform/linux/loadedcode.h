#pragma once

#include <QByteArray>
#include <QStringList>

namespace Platform {

// Code the loader put into this process besides its program and the
// libraries the program names.
namespace LoadedCode {

// The files loaded ahead of the program's own libraries (LD_PRELOAD,
// /etc/ld.so.preload), in load order.
QStringList preloaded();

// The variables of an environment block ("NAME=value\0…", as
// /proc/<pid>/environ holds it) that tell the loader to load other code or
// look for libraries elsewhere, as "NAME=value".
QStringList loaderVariables(const QByteArray &environment);

// The file names listed in an /etc/ld.so.preload text.
QStringList preloadListEntries(const QByteArray &text);

// The files a process runs code from, in the text of its /proc/<pid>/maps:
// each file mapped executable, once, as the kernel names it (ending in
// " (deleted)" once the file was replaced or removed).
QStringList executableFiles(const QByteArray &maps);

} // namespace LoadedCode

} // namespace Platform

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The program's own files (its settings, its state, its diagnostic log) lie in
// folders the user's account controls, where anything may take their place:
// a pipe that nobody writes to, a device without end, a folder. Opening one
// never blocks, and only a regular file (links followed) of a bounded size is
// ever read or written.
namespace OwnFile {

enum class Kind {
    missing,
    // A regular file, or a link to one.
    regular,
    // Anything else: a folder, a pipe, a device, a socket, a broken or
    // looping link, or a path this account cannot search.
    unusable,
};

// What is at `path`, found without blocking.
Kind kindAt(const QString &path);

// The whole of the regular file at `path` when it holds at most `limit`
// bytes; nothing when it is missing, anything else, larger or unreadable.
std::optional<QByteArray> read(const QString &path, qint64 limit);

// Renames what is at `path` (the link itself, for a link) to the first free
// name of `path` + `suffix`, `path` + `suffix` + "-2", "-3"…: nothing is
// ever written over. The name it took; nothing when the rename failed.
std::optional<QString> keepAside(const QString &path, const QString &suffix);

} // namespace OwnFile

#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <variant>

// The files and folders of an install folder as its signature sees them.
namespace InstallListing {

struct Entry
{
    bool isFolder = false;
    // The signed part of its mode.
    uint mode = 0;
};
// Path relative to the root, "/"-separated.
using Entries = QMap<QString, Entry>;

// Every file and folder below `root`, leaving out the signature itself
// (CodeSignature/FileList.json and FileList.sig). Folders are read one at a
// time, each closed before the next is opened, so no descriptor is held per
// level of depth. Any error fails the whole reading, and the text says which
// entry: a folder or entry that cannot be read, a link, a device, a pipe or a
// socket, a name that is not valid text, or anything else in CodeSignature/.
std::variant<Entries, QString> read(const QString &root);

// The SHA-256 of the regular file at `path` below `root`, read without
// following a link; nothing when it cannot be read.
std::optional<QString> digestOf(const QString &root, const QString &path);

} // namespace InstallListing

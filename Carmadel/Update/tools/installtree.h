#pragma once

#include <QMap>
#include <QString>

#include <variant>

// The files of an install folder as its signature sees them.
namespace InstallTree {

// Every regular file below `root` (its path relative to `root` mapped to its
// SHA-256), leaving out the signature's own folder. Fails on a link, a
// device, a pipe or a socket anywhere in the tree, or on a file that cannot
// be read; the text says which.
std::variant<QMap<QString, QString>, QString> digests(const QString &root);

} // namespace InstallTree

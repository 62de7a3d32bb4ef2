#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace Platform {

// The file system programs run from, and who may change its files. A program
// the user may change (a file of theirs, one below a folder they or everyone
// may write, one on a file system they mounted) may be anything, whatever its
// name says; a file only an administrator can change is what its path says.
class ProgramFiles
{
public:
    // `root` is where the file system starts ("/" but in tests); `user` is
    // the user whose programs are judged.
    explicit ProgramFiles(QString root = QStringLiteral("/"), uid_t user = ::getuid());

    // A path as the kernel shows it, without the root; empty when it lies
    // outside the root.
    QString withoutRoot(const QString &shownPath) const;
    // The path with every symbolic link resolved, links to absolute paths
    // staying below the root; empty when a part of it is missing.
    QString canonical(const QString &path) const;
    // A program name as the system's own search path finds it (the user's
    // PATH may point anywhere); empty when it finds none.
    QString inSystemPath(const QString &name) const;
    // Whether the program running from `runningFile` (a /proc/<pid>/exe link)
    // is the system's file at `path`: neither the file nor any folder above
    // it may be changed by the user, and the path names that very file. A
    // program `replaced` by an update since it started needs only the first.
    bool isSystemProgram(const QString &path, const QString &runningFile, bool replaced = false) const;

private:
    QString onDisk(const QString &path) const;
    bool userMayChange(uid_t owner, gid_t group, mode_t mode) const;
    bool inSystemFolder(const QString &path) const;

    using FileId = QPair<dev_t, ino_t>;

    QString m_root;
    uid_t m_user;
    QList<gid_t> m_groups;
    mutable QHash<QString, bool> m_systemFolders;
    // The file each program path was last found to name.
    mutable QHash<QString, FileId> m_namedFiles;
};

} // namespace Platform

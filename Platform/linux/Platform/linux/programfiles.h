#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <sys/stat.h>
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
    // Whether the user may change the file a process runs code from, by the
    // name the kernel shows it under (in /proc/<pid>/maps): a file of theirs,
    // one below a folder they may write, one on a file system they mounted,
    // one gone, or, once it was replaced (" (deleted)"), one that was in a
    // folder they may write. A file outside the root is none of theirs.
    bool userMayChange(const QString &shownPath) const;

private:
    QString onDisk(const QString &path) const;
    bool userMayChange(uid_t owner, gid_t group, mode_t mode) const;
    // Whether the file, found by stat at `onDiskName`, is one only an
    // administrator can change: neither the file nor a folder above its
    // `path` may be changed by the user, nor may its file system.
    bool isSystemFile(const QByteArray &onDiskName, const QString &path, const struct stat &file) const;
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

/*
 * Judges from owners, modes, the folders above and the kind of file system whether the given user
 * could have altered a file. Paths come in two forms: below the root, for the folder walk and as
 * cache keys, and with the root in front, for system calls. Both isSystemProgram and the public
 * userMayChange end in isSystemFile, which joins the check of the file itself with the walk of
 * inSystemFolder. Const methods fill the caches without a lock, so calls on one object must not
 * overlap between threads.
 */
#include "programfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <array>
#include <climits>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace Platform {

namespace {

// FUSE file systems are mounted by users (AppImages among them).
constexpr long fuseMagic = 0x65735546;
constexpr int maxLinks = 40;

const QStringList &systemSearchPath()
{
    static const QStringList folders{
        QStringLiteral("/usr/local/sbin"),  QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/sbin"),
        QStringLiteral("/usr/bin"),         QStringLiteral("/sbin"),          QStringLiteral("/bin"),
        QStringLiteral("/usr/local/games"), QStringLiteral("/usr/games"),
    };
    return folders;
}

} // namespace

ProgramFiles::ProgramFiles(QString root, uid_t user)
    : m_root(std::move(root))
    , m_user(user)
{
    // With "/tmp/root/" the root becomes "/tmp/root", so onDisk can append a path that starts with
    // a slash. A lone "/" stays as it is.
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    // The groups this process belongs to are the user's when it runs as them.
    if (user == ::getuid()) {
        std::array<gid_t, 256> groups{};
        const int count = ::getgroups(int(groups.size()), groups.data());
        for (int i = 0; i < count; ++i)
            m_groups.append(groups[size_t(i)]);
        // getgroups may leave out the process's own group. Listing it twice does no harm, as the
        // list is only searched.
        m_groups.append(::getgid());
    }
}

QString ProgramFiles::onDisk(const QString &path) const
{
    return m_root == QLatin1String("/") ? path : m_root + path;
}

QString ProgramFiles::withoutRoot(const QString &shownPath) const
{
    if (m_root == QLatin1String("/"))
        return shownPath.startsWith(QLatin1Char('/')) ? shownPath : QString();
    // The added slash keeps a root "/tmp/root" from matching "/tmp/root2/bin".
    if (!shownPath.startsWith(m_root + QLatin1Char('/')))
        return {};
    return shownPath.mid(m_root.size());
}

QString ProgramFiles::canonical(const QString &path) const
{
    // Parts move from `pending` to `resolved` once known not to be links. If /bin links to
    // usr/bin, "/bin/sh" turns pending into usr, bin, sh and ends as "/usr/bin/sh".
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        // What is resolved holds no links, so this steps to the real parent folder; at the root it
        // stays there.
        if (part == QLatin1String("..")) {
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        const QString candidate = QLatin1Char('/') + (resolved + QStringList{part}).join(QLatin1Char('/'));
        const QByteArray onDiskName = QFile::encodeName(onDisk(candidate));
        struct stat info
        {};
        if (::lstat(onDiskName.constData(), &info) != 0)
            return {};
        if (!S_ISLNK(info.st_mode)) {
            resolved.append(part);
            continue;
        }
        // Counted over the whole path, so links that point at each other end here with an empty
        // result.
        if (++links > maxLinks)
            return {};
        std::array<char, PATH_MAX> target{};
        const ssize_t length = ::readlink(onDiskName.constData(), target.data(), target.size());
        if (length <= 0)
            return {};
        const QString text = QFile::decodeName(QByteArray(target.data(), length));
        // A relative target goes on from the folder that holds the link, whose own name was never
        // added to `resolved`.
        if (text.startsWith(QLatin1Char('/')))
            resolved.clear();
        pending = text.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return QLatin1Char('/') + resolved.join(QLatin1Char('/'));
}

QString ProgramFiles::inSystemPath(const QString &name) const
{
    for (const QString &folder : systemSearchPath()) {
        QString found = canonical(folder + QLatin1Char('/') + name);
        if (!found.isEmpty() && QFileInfo(onDisk(found)).isFile())
            return found;
    }
    return {};
}

bool ProgramFiles::userMayChange(uid_t owner, gid_t group, mode_t mode) const
{
    // An owner counts even without the write bit, since they can set it themselves.
    return owner == m_user || (mode & S_IWOTH) || ((mode & S_IWGRP) && m_groups.contains(group));
}

// Every folder from the root down to the path's own folder.
bool ProgramFiles::inSystemFolder(const QString &path) const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash);
    // For "/x" nothing is left before the slash: the root folder is taken as the system's, which
    // ends the recursion.
    if (folder.isEmpty())
        return true;
    const auto known = m_systemFolders.constFind(folder);
    if (known != m_systemFolders.cend())
        return *known;
    struct stat info
    {};
    // Write access to a folder higher up is enough to swap everything below it, so "/usr/bin/sh"
    // has /usr/bin checked and then /usr. A folder that cannot be read counts as the user's.
    const bool system = ::stat(QFile::encodeName(onDisk(folder)).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && !userMayChange(info.st_uid, info.st_gid, info.st_mode) && inSystemFolder(folder);
    m_systemFolders.insert(folder, system);
    return system;
}

bool ProgramFiles::isSystemFile(const QByteArray &onDiskName, const QString &path, const struct stat &file) const
{
    if (userMayChange(file.st_uid, file.st_gid, file.st_mode) || !inSystemFolder(path))
        return false;
    // FUSE file systems, like every file system without a device of its own,
    // have an anonymous device number.
    struct statfs fileSystem
    {};
    // Only an anonymous device number needs the statfs call; when that call fails, the file is not
    // accepted as the system's.
    return ::major(file.st_dev) != 0
        || (::statfs(onDiskName.constData(), &fileSystem) == 0 && fileSystem.f_type != fuseMagic);
}

bool ProgramFiles::isSystemProgram(const QString &path, const QString &runningFile, bool replaced) const
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray running = QFile::encodeName(runningFile);
    struct stat program
    {};
    if (::stat(running.constData(), &program) != 0 || !isSystemFile(running, path, program))
        return false;
    // After an update the path names the new file or none, so comparing it with the running one
    // would always fail.
    if (replaced)
        return true;
    // The path names the file that runs, in this agent's view of the file
    // system (a program can be mounted over another path in a namespace of
    // the user's own). The kernel shows a program moved since it started at
    // its new path, so a path once found naming the file still does.
    const FileId runs{program.st_dev, program.st_ino};
    // Inode numbers are unique only within one file system, hence the pair with the device. A path
    // not seen before yields zeros and falls through to the stat.
    if (m_namedFiles.value(path) == runs)
        return true;
    struct stat named
    {};
    if (::stat(QFile::encodeName(onDisk(path)).constData(), &named) != 0 || FileId{named.st_dev, named.st_ino} != runs)
        return false;
    m_namedFiles.insert(path, runs);
    return true;
}

bool ProgramFiles::userMayChange(const QString &shownPath) const
{
    static const QLatin1String replacedSuffix(" (deleted)");
    if (shownPath.endsWith(replacedSuffix)) {
        // The old file can no longer be found by its name, so only its former folder is judged.
        const QString path = withoutRoot(shownPath.chopped(replacedSuffix.size()));
        return !path.isEmpty() && !inSystemFolder(path);
    }
    const QString path = withoutRoot(shownPath);
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(onDisk(path));
    struct stat file
    {};
    return ::stat(name.constData(), &file) != 0 || !isSystemFile(name, path, file);
}

} // namespace Platform

/*
 * Makes, marks, locks, moves and removes the folders an update works in. A work folder holds a
 * mark file and stays locked while in use, so a marked folder whose lock is free is the remains of
 * an interrupted run. WorkFolder applies this to its own lifetime, and removeStale() uses it to
 * pick what to delete from the temporary folder. Errors reach the caller as text, as false or as
 * an UpdateFailure.
 */
#include "updatefiles.h"

#include "updatefailure.h"

#include "base/diag.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QUuid>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateFiles {

namespace {

constexpr QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;

// Gives this user full access to `path` and every folder below it, each
// before it is listed, so that no folder stays closed to the removal.
void openUp(const QString &path)
{
    constexpr QFile::Permissions full = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QQueue<QString> pending{{path}};
    while (!pending.isEmpty()) {
        const QString folder = pending.dequeue();
        QFile::setPermissions(folder, QFile::permissions(folder) | full);
        const QFileInfoList children = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System
                                                                  | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo &child : children)
            pending.enqueue(child.filePath());
    }
}

bool isFolder(const QFileInfo &info)
{
    // isDir() follows links, so without the second test a link to a folder would pass and its
    // target could be emptied.
    return info.isDir() && !info.isSymLink();
}

// Runs `call` on a descriptor of the folder `path`.
std::optional<QString> onFolder(const QString &path, int (*call)(int))
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const bool done = call(fd) == 0;
    std::optional<QString> error = done ? std::nullopt : std::optional(lastError());
    ::close(fd);
    return error;
}

} // namespace

bool isThere(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is missing; the link itself still
    // occupies the name.
    return info.exists() || info.isSymLink();
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool removeTree(const QString &path)
{
    if (!isThere(path))
        return true;
    if (!isFolder(QFileInfo(path)))
        return QFile::remove(path);
    openUp(path);
    // The updater's mark goes last: a folder whose removal a kill cut short
    // is still known as a leftover at the next start.
    const QString mark = path + u'/' + markName;
    const QFileInfoList children
        = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool removed = true;
    for (const QFileInfo &child : children) {
        if (child.filePath() == mark)
            continue;
        // The removal stands left of `&& removed`, so the remaining children are still tried after
        // one fails.
        removed = (isFolder(child) ? QDir(child.filePath()).removeRecursively() : QFile::remove(child.filePath()))
            && removed;
    }
    // The mark is removed only when all else is gone, so a folder with contents that resist stays
    // recognisable to isOurs().
    return removed && (!isThere(mark) || QFile::remove(mark)) && QDir().rmdir(path);
}

void removeOrReport(const QString &path)
{
    if (!removeTree(path))
        Diag::log(QStringLiteral("UPDATE_CLEANUP_ERROR"), QStringLiteral("không xoá được ") + path);
}

void makeReadOnly(const QString &path)
{
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Permissions set on a link would land on its target, which may lie outside the tree.
        if (!info.isSymLink())
            QFile::setPermissions(info.filePath(), info.permissions() & ~writeBits);
    }
    QFile::setPermissions(path, QFile::permissions(path) & ~writeBits);
}

bool copyMode(const QString &from, const QString &to)
{
    struct stat source;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 040755 becomes 0755.
    return ::lstat(QFile::encodeName(from).constData(), &source) == 0
        && ::chmod(QFile::encodeName(to).constData(), source.st_mode & 07777) == 0;
}

void copyFolderModes(const QString &from, const QString &to)
{
    const QDir base(from);
    QDirIterator it(from, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = it.next();
        // With `from` /a and `to` /b, the mode of /a/lib/x goes to /b/lib/x. The result is
        // ignored, so a folder missing from `to` is passed over.
        copyMode(folder, to + u'/' + base.relativeFilePath(folder));
    }
    copyMode(from, to);
}

bool markAsOurs(const QString &folder)
{
    QFile mark(folder + u'/' + markName);
    return mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        && mark.write("Made by the Carmadel updater; removed by its next start or install.\n") > 0;
}

bool isOurs(const QString &folder)
{
    const QFileInfo info(folder);
    const QFileInfo mark(folder + u'/' + markName);
    // In a shared temporary folder other users can create a matching name, so the folder must
    // belong to this user, and neither it nor its mark may be a link.
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid() && mark.isFile() && !mark.isSymLink();
}

void removeLeftover(const QString &folder)
{
    if (removeTree(folder))
        Diag::log(QStringLiteral("UPDATE_LEFTOVER_REMOVED"),
                  QStringLiteral("đã xoá ") + folder + QStringLiteral(", phần còn lại của một lần cập nhật bị ngắt"));
    else
        Diag::log(QStringLiteral("UPDATE_CLEANUP_ERROR"), QStringLiteral("không xoá được ") + folder);
}

std::optional<QString> moveEntry(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    // A plain rename() silently replaces an existing file or empty folder; this flag makes the
    // kernel refuse with EEXIST.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    if (unsupported(errno) && !QFile::exists(to) && ::rename(source.constData(), destination.constData()) == 0)
        return std::nullopt;
    return lastError();
}

std::optional<QString> flushFileSystem(const QString &path)
{
    return onFolder(path, ::syncfs);
}

std::optional<QString> flushFolder(const QString &path)
{
    // fsync() on a folder stores its entries, such as a name just moved in, and not the contents
    // of its files.
    return onFolder(path, ::fsync);
}

std::optional<FolderLock> FolderLock::take(const QString &folder, QString &error)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return std::nullopt;
    }
    // The kernel drops the lock when the descriptor closes, also when the process is killed, so a
    // crash leaves no stale lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held by someone else gives nothing and leaves `error` alone, so the caller passes
        // in an empty text to tell this from a failure.
        if (errno != EWOULDBLOCK)
            error = lastError();
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

// The moved-from object keeps -1, so its destructor does not close the descriptor and release the
// lock.
FolderLock::FolderLock(FolderLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderLock installLock(const QString &folder)
{
    QString error;
    std::optional<FolderLock> lock = FolderLock::take(folder, error);
    if (lock)
        return std::move(*lock);
    if (!error.isEmpty())
        throw UpdateFailure{error};
    throw UpdateFailure::fromKey(QStringLiteral("upd.replace_failed"),
                                 {{QStringLiteral("a"), QStringLiteral("another update is being installed")}});
}

WorkFolder::WorkFolder(const QString &prefix)
    : m_path(QDir::tempPath() + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    // mkdir() fails for a name that exists, so the folder is new and open to this user only.
    if (!QDir().mkdir(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(m_path)};
    // Locked before it is marked: a marked folder that nobody holds is a
    // leftover.
    QString error;
    m_lock = FolderLock::take(m_path, error);
    if (!m_lock || !markAsOurs(m_path)) {
        // A throwing constructor gets no destructor call, so the folder is removed here.
        removeTree(m_path);
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(m_path)};
    }
}

WorkFolder::~WorkFolder()
{
    // m_lock is a member and is released after this body, so the folder stays locked while it is
    // removed.
    removeOrReport(m_path);
}

void WorkFolder::removeStale(const QStringList &prefixes)
{
    // Names compared as they come: name patterns would be matched entry by
    // entry, and sorted, for the few that can be ours.
    QStringList candidates;
    QDirIterator entries(QDir::tempPath(), QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (std::any_of(prefixes.cbegin(), prefixes.cend(),
                        [&name](const QString &prefix) { return name.startsWith(prefix); }))
            candidates.append(entries.filePath());
    }
    for (const QString &path : std::as_const(candidates)) {
        if (!isOurs(path))
            continue;
        QString error;
        // `lock` lives through the removal. A folder in use by a running updater cannot be locked
        // and is left alone.
        if (const std::optional<FolderLock> lock = FolderLock::take(path, error))
            removeLeftover(path);
    }
}

} // namespace UpdateFiles

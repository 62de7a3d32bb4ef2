#include "updatefiles.h"

#include "updatefailure.h"

#include "base/diag.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace UpdateFiles {

namespace {

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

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
        const QFileInfoList children = QDir(folder).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo &child : children)
            pending.enqueue(child.filePath());
    }
}

bool isThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Runs `call` on a descriptor of the folder `path`.
std::optional<QString> onFolder(const QString &path, int (*call)(int))
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const bool done = call(fd) == 0;
    const std::optional<QString> error = done ? std::nullopt : std::optional(lastError());
    ::close(fd);
    return error;
}

} // namespace

bool removeTree(const QString &path)
{
    if (!isThere(path))
        return true;
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return QFile::remove(path);
    openUp(path);
    return QDir(path).removeRecursively();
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
        if (!info.isSymLink())
            QFile::setPermissions(info.filePath(), info.permissions() & ~writeBits);
    }
    QFile::setPermissions(path, QFile::permissions(path) & ~writeBits);
}

Swap swapInPlace(const QString &target, const QString &replacement)
{
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray replacementPath = QFile::encodeName(replacement);
    if (::renameat2(AT_FDCWD, replacementPath.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE) == 0)
        return {true, replacement, {}};
    if (!unsupported(errno))
        return {false, {}, lastError()};

    // No atomic exchange on this file system: move the old entry aside first.
    // Until the second rename nothing is at `target`; finishSwap() mends that.
    const QString aside = asideOf(target);
    const QByteArray asidePath = QFile::encodeName(aside);
    if (::rename(targetPath.constData(), asidePath.constData()) != 0)
        return {false, {}, lastError()};
    if (::rename(replacementPath.constData(), targetPath.constData()) != 0) {
        const QString error = lastError();
        ::rename(asidePath.constData(), targetPath.constData());
        return {false, {}, error};
    }
    return {true, aside, {}};
}

QString asideOf(const QString &target)
{
    return target + QStringLiteral(".previous");
}

void finishSwap(const QString &target)
{
    const QString aside = asideOf(target);
    if (!isThere(aside))
        return;
    if (isThere(target)) {
        removeOrReport(aside);
        return;
    }
    if (const std::optional<QString> error = moveEntry(aside, target))
        Diag::log(QStringLiteral("UPDATE_REPAIR_ERROR"), aside + QStringLiteral(": ") + *error);
    else
        Diag::log(QStringLiteral("UPDATE_REPAIRED"),
                  QStringLiteral("bản cũ trả về ") + target + QStringLiteral(" sau một lần thay bị ngắt"));
}

std::optional<QString> moveEntry(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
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
    return onFolder(path, ::fsync);
}

InstallLock::InstallLock(const QString &folder)
    : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_fd < 0)
        throw UpdateFailure{lastError()};
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        const QString error = lastError();
        ::close(m_fd);
        throw held ? UpdateFailure::fromKey(QStringLiteral("upd.replace_failed"),
                                            {{QStringLiteral("a"), QStringLiteral("another update is being installed")}})
                   : UpdateFailure{error};
    }
}

InstallLock::~InstallLock()
{
    ::close(m_fd);
}

WorkFolder::WorkFolder(const QString &prefix)
    : m_path(QDir::tempPath() + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    if (!QDir().mkdir(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(m_path)};
}

WorkFolder::~WorkFolder()
{
    removeOrReport(m_path);
}

} // namespace UpdateFiles

#include "ownfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnFile {

namespace {

// A descriptor of what is at `path`, opened for reading without waiting for a
// pipe's writer; -1 when it cannot be opened.
int openWithoutBlocking(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

bool isRegular(int fd, struct stat &status)
{
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

Kind kindAt(const QString &path)
{
    // A descriptor that only names the file: it opens a pipe at once and
    // needs no permission to read or write it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) && !QFileInfo(path).isSymLink() ? Kind::missing : Kind::unusable;
    struct stat status;
    const bool regular = isRegular(fd, status);
    ::close(fd);
    return regular ? Kind::regular : Kind::unusable;
}

std::optional<QByteArray> read(const QString &path, qint64 limit)
{
    const int fd = openWithoutBlocking(path);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    QFile file;
    if (!isRegular(fd, status) || status.st_size > limit
        || !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than the file holds tells a file that grew since (a
    // read of `limit` would take a buffer of that size, however small the
    // file).
    QByteArray bytes = file.read(status.st_size + 1);
    if (file.error() != QFile::NoError || bytes.size() > status.st_size)
        return std::nullopt;
    return bytes;
}

std::optional<QString> keepAside(const QString &path, const QString &suffix)
{
    QString kept = path + suffix;
    for (int copy = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++copy)
        kept = path + suffix + u'-' + QString::number(copy);
    // The system's rename: QFile::rename() copies what it cannot rename, and
    // a pipe would hold it.
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(kept);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0
        && !(errno == EINVAL && ::rename(from.constData(), to.constData()) == 0))
        return std::nullopt;
    return kept;
}

} // namespace OwnFile

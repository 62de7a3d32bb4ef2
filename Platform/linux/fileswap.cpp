/*
 * Exchanges or moves file system entries by renaming them, so no contents are copied. Both
 * functions first try renameat2 with a flag and turn to plain renames only when the flag is not
 * supported. After a swap the result names the place where the old entry now lies, which depends
 * on the way taken.
 */
#include "Platform/fileswap.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Reads errno, so call it before anything else can change that.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SwapResult swapInPlace(const QString &target, const QString &replacement)
{
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray replacementPath = QFile::encodeName(replacement);
    if (::renameat2(AT_FDCWD, replacementPath.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE) == 0)
        return {true, replacement, {}};
    if (!unsupported(errno))
        return {false, {}, lastError()};

    // No atomic exchange on this file system: move the old entry aside first.
    const QString aside = target + QStringLiteral(".previous");
    const QByteArray asidePath = QFile::encodeName(aside);
    // From here until the next rename succeeds, nothing stands at the target path.
    if (::rename(targetPath.constData(), asidePath.constData()) != 0)
        return {false, {}, lastError()};
    if (::rename(replacementPath.constData(), targetPath.constData()) != 0) {
        // Taken before the old entry is put back, as that rename may overwrite errno.
        const QString error = lastError();
        ::rename(asidePath.constData(), targetPath.constData());
        return {false, {}, error};
    }
    return {true, aside, {}};
}

std::optional<QString> moveEntry(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    // A plain rename would replace an existing destination, hence the check before it.
    if (unsupported(errno) && !QFile::exists(to) && ::rename(source.constData(), destination.constData()) == 0)
        return std::nullopt;
    return lastError();
}

} // namespace Platform

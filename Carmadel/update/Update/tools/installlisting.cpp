/*
 * Reads an install tree for both the signing and the verifying program, so that the two compare
 * the same paths and mode bits. read() works through a queue of folders and stops at the first
 * entry it cannot accept; the callers then pass each file it listed to digestOf() one by one.
 * Problems come back as text from the former and as an empty optional from the latter.
 */
#include "installlisting.h"

#include "update/sha256.h"
#include "update/signedfilelist.h"

#include <QFile>
#include <QQueue>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstallListing {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString shown(const QString &relative)
{
    return relative.isEmpty() ? QStringLiteral(".") : relative;
}

QString childOf(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

bool isSignature(const QString &path, const struct stat &info)
{
    if (path == SignedFileList::folder)
        return S_ISDIR(info.st_mode);
    // A folder under one of the two file names is refused, as is a third file beside them.
    return (path == SignedFileList::listPath || path == SignedFileList::signaturePath) && S_ISREG(info.st_mode);
}

// One folder open for reading; the system's text when it could not be opened.
class Folder
{
public:
    explicit Folder(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            m_dir = ::fdopendir(fd);
        if (!m_dir) {
            // The text is taken before close(), which may overwrite errno. When fdopendir()
            // succeeds it owns the descriptor, and closedir() closes it.
            m_error = systemError();
            if (fd >= 0)
                ::close(fd);
        }
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    ~Folder()
    {
        if (m_dir)
            ::closedir(m_dir);
    }

    DIR *get() const { return m_dir; }
    const QString &error() const { return m_error; }

private:
    DIR *m_dir = nullptr;
    QString m_error;
};

} // namespace

std::variant<Entries, QString> read(const QString &root)
{
    Entries entries;
    QQueue<QString> pending{{QString()}};
    while (!pending.isEmpty()) {
        const QString relative = pending.dequeue();
        const Folder folder(relative.isEmpty() ? root : root + u'/' + relative);
        if (!folder.get())
            return QStringLiteral("cannot read folder ") + shown(relative) + QStringLiteral(": ") + folder.error();
        for (;;) {
            // readdir() returns null both at the end and on an error; only a cleared errno tells
            // them apart.
            errno = 0;
            const dirent *entry = ::readdir(folder.get());
            if (!entry) {
                if (errno != 0)
                    return QStringLiteral("cannot read folder ") + shown(relative) + QStringLiteral(": ")
                        + systemError();
                break;
            }
            const QByteArray rawName(entry->d_name);
            if (rawName == "." || rawName == "..")
                continue;
            const QString name = QFile::decodeName(rawName);
            const QString path = childOf(relative, name);
            // Bytes that do not decode are lost in the QString, so two different names could end
            // up as one key; a round trip that changes the name exposes this.
            if (QFile::encodeName(name) != rawName)
                return QStringLiteral("a name that is not valid text in ") + shown(relative);
            struct stat info;
            if (::fstatat(::dirfd(folder.get()), rawName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return QStringLiteral("cannot read ") + path + QStringLiteral(": ") + systemError();
            if (S_ISLNK(info.st_mode))
                return QStringLiteral("a link is not allowed: ") + path;
            if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
                return QStringLiteral("not a regular file: ") + path;
            // Only the first part counts: lib/CodeSignature is an ordinary folder and gets listed.
            const bool inSignature = path.section(u'/', 0, 0) == SignedFileList::folder;
            if (inSignature && !isSignature(path, info))
                return QStringLiteral("not part of the signature: ") + path;
            // The signature folder is queued too, so its contents are checked although none of it
            // is listed.
            if (S_ISDIR(info.st_mode))
                pending.enqueue(path);
            if (!inSignature)
                entries.insert(path, {S_ISDIR(info.st_mode), SignedFileList::signedMode(info.st_mode)});
        }
    }
    return entries;
}

std::optional<QString> digestOf(const QString &root, const QString &path)
{
    const int fd = ::open(QFile::encodeName(root + u'/' + path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat info;
    // The type is checked on the open descriptor, so it belongs to the very file that gets hashed.
    // The QFile takes over closing only if its open() succeeds.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return Sha256::hexOf(file);
}

} // namespace InstallListing

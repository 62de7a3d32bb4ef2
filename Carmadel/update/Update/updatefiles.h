#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <utility>

// File-system steps of an update that need more care than a plain call.
namespace UpdateFiles {

// Whether a file or folder, or a link, is at `path`.
bool isThere(const QString &path);
// Whether the error of a call with flags (renameat2) means that the file
// system lacks the flag.
bool unsupported(int error);
// The system's text for errno.
QString lastError();

// Removes a file or a folder with everything in it, read-only and
// unreadable folders of this user's included. False when something remains.
bool removeTree(const QString &path);
// removeTree(), naming in the diagnostic log what could not be removed.
void removeOrReport(const QString &path);
// Takes the write permission from a folder and everything in it.
void makeReadOnly(const QString &path);

// Gives `to` the mode (permission, set-ID and sticky bits) of `from`.
bool copyMode(const QString &from, const QString &to);
// Gives the folder `to` and every folder in it the mode of the same folder
// in `from`.
void copyFolderModes(const QString &from, const QString &to);

// Every folder the updater makes holds this file. Only a folder with it
// (and of this user) is ever removed as a leftover of an install: a folder
// that merely has the name of one is someone else's.
inline constexpr QLatin1StringView markName{".carmadel-updater"};
// Makes `folder` (new, empty) the updater's own. False when the mark cannot
// be written.
bool markAsOurs(const QString &folder);
bool isOurs(const QString &folder);
// Removes a leftover folder of the updater, naming it in the diagnostic log.
void removeLeftover(const QString &folder);

// Renames `from` to `to`, which must not exist; the system's text on failure.
std::optional<QString> moveEntry(const QString &from, const QString &to);

// Writes everything cached for the file system that holds `path` to disk
// (syncfs), so that a tree written there survives a power cut once it is
// swapped in. Blocks until done; the system's text on failure.
std::optional<QString> flushFileSystem(const QString &path);
// Writes a folder's own entries (names and renames) to disk (fsync).
std::optional<QString> flushFolder(const QString &path);

// An exclusive lock (flock) on a folder, held while the object lives and
// released by the system when the process ends. Nothing is created for it.
// The descriptor is not inherited by started programs.
class FolderLock
{
public:
    // Nothing when another holder has the lock; then `error` stays empty, and
    // holds the system's text when the folder cannot be opened.
    static std::optional<FolderLock> take(const QString &folder, QString &error);
    FolderLock(FolderLock &&other) noexcept;
    FolderLock &operator=(FolderLock &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FolderLock();

private:
    explicit FolderLock(int fd)
        : m_fd(fd)
    {
    }

    int m_fd;
};

// One install at a time into a folder, across processes, data folders and
// accounts: the lock of the folder that holds the install target (and its
// staging folder). Throws UpdateFailure: "upd.replace_failed" when another
// install holds it.
FolderLock installLock(const QString &folder);

// A folder of one update run in the temporary folder, named `prefix` and a
// new UUID, created new with access for this user only (the temporary folder
// is shared), locked and marked as the updater's while the object lives;
// removed with everything in it when the object goes, whatever the archive
// inside made of it (removeOrReport).
class WorkFolder
{
public:
    // Throws UpdateFailure with the system's text when it cannot be made.
    explicit WorkFolder(const QString &prefix);
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    ~WorkFolder();

    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + u'/' + name; }

    // Removes the work folders named with one of `prefixes` of this user
    // that no running update holds: those of an update that a kill or a
    // power cut ended. The temporary folder is listed once for all of them.
    static void removeStale(const QStringList &prefixes);

private:
    QString m_path;
    std::optional<FolderLock> m_lock;
};

} // namespace UpdateFiles

#pragma once

#include <QString>

#include <optional>

// File-system steps of an update that need more care than a plain call.
namespace UpdateFiles {

// Removes a file or a folder with everything in it, read-only and
// unreadable folders of this user's included. False when something remains.
bool removeTree(const QString &path);
// removeTree(), naming in the diagnostic log what could not be removed.
void removeOrReport(const QString &path);
// Takes the write permission from a folder and everything in it.
void makeReadOnly(const QString &path);

// Puts `replacement` at `target` (which exists) in one atomic swap where the
// file system can exchange two entries, else by two renames through a name
// beside `target`. On success the old entry is at the returned path; on
// failure nothing moved and the text says why.
struct Swap
{
    bool ok = false;
    QString oldEntry;
    QString errorText;
};
Swap swapInPlace(const QString &target, const QString &replacement);
// Where the two-rename swap puts the old entry.
QString asideOf(const QString &target);
// Finishes a two-rename swap that a kill or a power cut interrupted: when
// only the old entry (aside) is left, it goes back to `target`; when both
// are there, the old one goes. Call it holding the install lock.
void finishSwap(const QString &target);
// Renames `from` to `to`, which must not exist; the system's text on failure.
std::optional<QString> moveEntry(const QString &from, const QString &to);

// Writes everything cached for the file system that holds `path` to disk
// (syncfs), so that a tree written there survives a power cut once it is
// swapped in. Blocks until done; the system's text on failure.
std::optional<QString> flushFileSystem(const QString &path);
// Writes a folder's own entries (names and renames) to disk (fsync).
std::optional<QString> flushFolder(const QString &path);

// One install at a time into a folder, across processes, data folders and
// accounts: an exclusive lock (flock) on the folder that holds the install
// target (and its staging copy), held while the object lives and released
// by the system when the process ends. Nothing is created for it. The
// descriptor is not inherited by started programs.
class InstallLock
{
public:
    // Throws UpdateFailure: "upd.replace_failed" when another install holds
    // the lock, the system's text when the folder cannot be opened.
    explicit InstallLock(const QString &folder);
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;
    ~InstallLock();

private:
    int m_fd;
};

// A folder of one update run in the temporary folder, named `prefix` and a
// new UUID, created new with access for this user only (the temporary folder
// is shared); removed with everything in it when the object goes, whatever
// the archive inside made of it (removeOrReport).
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

private:
    QString m_path;
};

// A path that is removed with everything in it when the object goes
// (removeOrReport), whatever was put there meanwhile.
class RemovedAtEnd
{
public:
    explicit RemovedAtEnd(QString path)
        : m_path(std::move(path))
    {
    }
    RemovedAtEnd(const RemovedAtEnd &) = delete;
    RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;
    ~RemovedAtEnd() { removeOrReport(m_path); }

private:
    QString m_path;
};

} // namespace UpdateFiles

#pragma once

#include <QString>

#include <optional>

// File-system steps of an update that need more care than a plain call.
namespace UpdateFiles {

// Removes a file or a folder with everything in it, read-only parts
// included. Errors are ignored.
void removeTree(const QString &path);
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
// Renames `from` to `to`, which must not exist; the system's text on failure.
std::optional<QString> moveEntry(const QString &from, const QString &to);

// Writes everything cached for the file system that holds `path` to disk
// (syncfs), so that a tree written there survives a power cut once it is
// swapped in. Blocks until done; the system's text on failure.
std::optional<QString> flushFileSystem(const QString &path);
// Writes a folder's own entries (names and renames) to disk (fsync).
std::optional<QString> flushFolder(const QString &path);

// One install at a time, across processes: an exclusive lock (flock) on a
// file, held while the object lives and released by the system when the
// process ends. The descriptor is not inherited by started programs.
class InstallLock
{
public:
    // Throws UpdateFailure: "upd.replace_failed" when another install holds
    // the lock, the system's text when the file cannot be opened.
    explicit InstallLock(const QString &path);
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;
    ~InstallLock();

private:
    int m_fd;
};

// A folder of one update run in the temporary folder, named `prefix` and a
// new UUID, created new with access for this user only (the temporary folder
// is shared); removed with everything in it when the object goes.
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

} // namespace UpdateFiles

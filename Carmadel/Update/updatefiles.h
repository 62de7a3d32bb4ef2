#pragma once

#include <QString>

#include <memory>

// File-system steps of an update that need more care than a plain call.
namespace UpdateFiles {

// Removes a file or a folder with everything in it, read-only parts
// included. Errors are ignored.
void removeTree(const QString &path);
// Takes the write permission from a folder and everything in it.
void makeReadOnly(const QString &path);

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

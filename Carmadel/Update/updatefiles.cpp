/*
 * Removes trees, takes away their write permission and keeps a temporary folder for the lifetime
 * of an object. WorkFolder relies on removeTree(), which also copes with what makeReadOnly() has
 * locked. Links are never followed, so nothing outside the tree is changed through them.
 */
#include "updatefiles.h"

#include "updatefailure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace UpdateFiles {

namespace {

constexpr QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;

// Calls `action` for the folder itself first and then for those below it; does nothing if `path`
// is a link or no folder.
void forEachFolder(const QString &path, const std::function<void(const QString &)> &action)
{
    const QFileInfo root(path);
    if (!root.isDir() || root.isSymLink())
        return;
    action(path);
    QDirIterator it(path, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink())
            action(info.filePath());
    }
}

} // namespace

void removeTree(const QString &path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link, leaving its target alone.
    if (!info.isDir() || info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    // Deleting an entry needs write permission on the folder that holds it, not on the entry, so
    // only folders are changed.
    forEachFolder(path, [](const QString &folder) {
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOwner | QFile::WriteUser);
    });
    QDir(path).removeRecursively();
}

void makeReadOnly(const QString &path)
{
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Only write bits go: 0755 becomes 0555 and 0644 becomes 0444. A link is skipped because
        // setting permissions would reach its target.
        if (!info.isSymLink())
            QFile::setPermissions(info.filePath(), info.permissions() & ~writeBits);
    }
    QFile::setPermissions(path, QFile::permissions(path) & ~writeBits);
}

WorkFolder::WorkFolder(const QString &prefix)
    : m_path(QDir::tempPath() + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    // mkdir() fails on a name that already exists, so a folder made by someone else is never taken
    // over. After the throw no destructor runs, and there is nothing to remove.
    if (!QDir().mkdir(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(m_path)};
}

WorkFolder::~WorkFolder()
{
    removeTree(m_path);
}

} // namespace UpdateFiles

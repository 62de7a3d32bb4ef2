/*
 * Walks an install folder and maps each file's relative path to its digest, for comparison with a
 * signed list. The first entry that is not allowed or can't be read ends the walk with a text
 * instead of a partial map. Empty folders leave no trace in the result.
 */
#include "installtree.h"

#include "update/sha256.h"
#include "update/signedfilelist.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace InstallTree {

std::variant<QMap<QString, QString>, QString> digests(const QString &root)
{
    if (!QFileInfo(root).isDir())
        return QStringLiteral("not a folder: ") + root;
    const QDir base(QFileInfo(root).absoluteFilePath());
    QMap<QString, QString> result;
    QDirIterator it(base.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = base.relativeFilePath(info.filePath());
        // Tested before isDir(), which follows links: a link to a folder would otherwise be passed
        // over as a folder.
        if (info.isSymLink())
            return QStringLiteral("a link is not allowed: ") + relative;
        if (info.isDir())
            continue;
        if (!info.isFile())
            return QStringLiteral("not a regular file: ") + relative;
        // The slash keeps a neighbour whose name merely begins the same in the result. Links and
        // special files inside the signature's folder have already been refused above.
        if (relative.startsWith(SignedFileList::folder + u'/'))
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + relative;
        const std::optional<QString> digest = Sha256::hexOf(file);
        if (!digest)
            return QStringLiteral("cannot read ") + relative;
        result.insert(relative, *digest);
    }
    return result;
}

} // namespace InstallTree

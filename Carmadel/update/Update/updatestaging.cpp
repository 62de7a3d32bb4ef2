#include "updatestaging.h"

#include "updatefailure.h"
#include "updatefiles.h"

#include "base/diag.h"
#include "update/updateinstalltarget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written into the staging folder before an in-place replacement changes
// anything at the target.
const QString replacingNote = QStringLiteral("replacing");
// Beside each file it replaces, while it is linked in.
const QString incomingName = QStringLiteral(".carmadel-incoming");

constexpr QFile::Permissions ownerFull = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

UpdateFailure replaceFailed(const QString &description)
{
    return UpdateFailure::fromKey(QStringLiteral("upd.replace_failed"), {{QStringLiteral("a"), description}});
}

// Relative paths of everything below `root`, sorted: a folder comes before
// what it holds.
QStringList entriesBelow(const QString &root)
{
    QStringList entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(base.relativeFilePath(it.next()));
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool isFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

// The in-place replacement of `target`'s content by `source`'s; every step
// may be repeated, so a replacement cut short at any step can start over.
class InPlaceReplacement
{
public:
    InPlaceReplacement(QString target, QString source, std::function<void()> afterStep)
        : m_target(std::move(target))
        , m_source(std::move(source))
        , m_afterStep(std::move(afterStep))
    {
    }

    std::optional<QString> run()
    {
        const QStringList incoming = entriesBelow(m_source);
        if (!openFolder(m_target))
            return failure(m_target);
        for (const QString &entry : incoming) {
            const QFileInfo from(m_source + u'/' + entry);
            const QString to = m_target + u'/' + entry;
            if (!(isFolder(from) ? placeFolder(to) : placeFile(from.filePath(), to)))
                return failure(to);
        }
        const QSet<QString> kept(incoming.cbegin(), incoming.cend());
        const QStringList present = entriesBelow(m_target);
        for (auto entry = present.crbegin(); entry != present.crend(); ++entry) {
            if (!kept.contains(*entry) && !removeEntry(m_target + u'/' + *entry))
                return failure(m_target + u'/' + *entry);
        }
        for (auto entry = incoming.crbegin(); entry != incoming.crend(); ++entry) {
            if (isFolder(QFileInfo(m_source + u'/' + *entry))
                && !copyMode(m_source + u'/' + *entry, m_target + u'/' + *entry))
                return failure(m_target + u'/' + *entry);
        }
        if (!copyMode(m_source, m_target))
            return failure(m_target);
        return std::nullopt;
    }

private:
    std::optional<QString> failure(const QString &path) const
    {
        return path + QStringLiteral(": ") + UpdateFiles::lastError();
    }

    // Reports a step that changed the file system.
    bool step(bool done) const
    {
        if (done && m_afterStep)
            m_afterStep();
        return done;
    }

    bool openFolder(const QString &folder) const
    {
        const QFile::Permissions mode = QFile::permissions(folder);
        return (mode & ownerFull) == ownerFull || step(QFile::setPermissions(folder, mode | ownerFull));
    }

    bool removeEntry(const QString &path) const { return step(UpdateFiles::removeTree(path)); }

    bool placeFolder(const QString &to) const
    {
        const QFileInfo there(to);
        if (isFolder(there))
            return openFolder(to);
        if (UpdateFiles::isThere(to) && !removeEntry(to))
            return false;
        return step(::mkdir(QFile::encodeName(to).constData(), 0700) == 0);
    }

    // The new file is linked in beside the old one and renamed over it, so
    // the path holds one of the two at every moment.
    bool placeFile(const QString &from, const QString &to) const
    {
        const QString incoming = QFileInfo(to).absolutePath() + u'/' + incomingName;
        const QByteArray incomingPath = QFile::encodeName(incoming);
        ::unlink(incomingPath.constData());
        if (::link(QFile::encodeName(from).constData(), incomingPath.constData()) != 0
            && !(QFile::copy(from, incoming) && QFile::setPermissions(incoming, QFile::permissions(from))))
            return false;
        step(true);
        if (isFolder(QFileInfo(to)) && !removeEntry(to))
            return false;
        return step(::rename(incomingPath.constData(), QFile::encodeName(to).constData()) == 0);
    }

    bool copyMode(const QString &from, const QString &to) const { return step(UpdateFiles::copyMode(from, to)); }

    QString m_target;
    QString m_source;
    std::function<void()> m_afterStep;
};

// Carries the replacement that `staging` noted to its end; false when it
// failed again, named in the diagnostic log.
bool finishReplacement(const QString &staging, const QString &target)
{
    const QString copy = staging + u'/' + UpdateInstallTarget::appFolder;
    if (const std::optional<QString> error = InPlaceReplacement(target, copy, {}).run()) {
        Diag::log(QStringLiteral("UPDATE_REPAIR_ERROR"), *error);
        return false;
    }
    Diag::log(QStringLiteral("UPDATE_REPAIRED"),
              QStringLiteral("bản mới đã thay xong ở ") + target + QStringLiteral(" sau một lần thay bị ngắt"));
    return true;
}

} // namespace

StagingFolder::StagingFolder(QString target)
    : m_target(std::move(target))
    , m_path(pathFor(m_target))
{
    if (UpdateFiles::isThere(m_path))
        throw replaceFailed(m_path + QStringLiteral(" is in the way"));
    if (!QDir().mkdir(m_path, ownerFull) || !UpdateFiles::markAsOurs(m_path)) {
        UpdateFiles::removeTree(m_path);
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(m_path)};
    }
}

StagingFolder::~StagingFolder()
{
    if (QFileInfo::exists(m_path + u'/' + replacingNote)) {
        Diag::log(QStringLiteral("UPDATE_REPAIR_ERROR"),
                  QStringLiteral("giữ ") + m_path + QStringLiteral(" để lần khởi động sau thay xong ") + m_target);
        return;
    }
    UpdateFiles::removeOrReport(m_path);
}

QString StagingFolder::pathFor(const QString &target)
{
    return QFileInfo(target).absolutePath() + u'/' + UpdateInstallTarget::stagingName;
}

QString StagingFolder::copy() const
{
    return m_path + u'/' + UpdateInstallTarget::appFolder;
}

std::optional<QString> StagingFolder::swapIn(const SwapOptions &options)
{
    const QByteArray targetPath = QFile::encodeName(m_target);
    const QByteArray copyPath = QFile::encodeName(copy());
    if (options.exchange) {
        if (::renameat2(AT_FDCWD, copyPath.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE) == 0)
            return std::nullopt;
        if (!UpdateFiles::unsupported(errno))
            return UpdateFiles::lastError();
    }

    QFile note(m_path + u'/' + replacingNote);
    if (!note.open(QIODevice::WriteOnly) || !note.flush())
        return note.errorString();
    note.close();
    if (const std::optional<QString> error = UpdateFiles::flushFolder(m_path))
        return error;
    if (options.afterStep)
        options.afterStep();
    if (std::optional<QString> error = InPlaceReplacement(m_target, copy(), options.afterStep).run())
        return error;
    note.remove();
    return std::nullopt;
}

void StagingFolder::repair(const QString &target)
{
    const QString staging = pathFor(target);
    if (!UpdateFiles::isOurs(staging))
        return;
    if (QFileInfo::exists(staging + u'/' + replacingNote) && !finishReplacement(staging, target))
        return;
    UpdateFiles::removeLeftover(staging);
}

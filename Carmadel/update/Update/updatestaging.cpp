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
#include <cstring>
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
            if (!(isFolder(from) ? placeFolder(from.filePath(), to) : placeFile(from.filePath(), to)))
                return failure(to);
        }
        // What the new copy lacks goes as whole trees, each folder of which
        // is opened before it is emptied (removeTree), so that an old-only
        // folder that holds files goes too.
        const QSet<QString> kept(incoming.cbegin(), incoming.cend());
        for (const QString &entry : entriesBelow(m_target)) {
            if (kept.contains(entry) || !UpdateFiles::isThere(m_target + u'/' + entry))
                continue;
            if (!removeEntry(m_target + u'/' + entry))
                return failure(m_target + u'/' + entry);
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

    // A new folder has its signed mode at once, with the owner's write
    // permission until the last pass: another account that starts the copy
    // meanwhile reads every folder it holds.
    bool placeFolder(const QString &from, const QString &to) const
    {
        const QFileInfo there(to);
        if (isFolder(there))
            return openFolder(to);
        if (UpdateFiles::isThere(to) && !removeEntry(to))
            return false;
        struct stat source;
        if (::lstat(QFile::encodeName(from).constData(), &source) != 0)
            return false;
        const mode_t mode = (source.st_mode & 07777) | S_IRWXU;
        const QByteArray path = QFile::encodeName(to);
        // mkdir() applies the umask; chmod() does not.
        return step(::mkdir(path.constData(), mode) == 0) && step(::chmod(path.constData(), mode) == 0);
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

struct Exchange
{
    bool done = false;
    int error = 0;
};

// Swaps two folders in one step. A folder that moves to another parent has
// its ".." rewritten, which takes write permission on the folder itself: both
// get the owner's for the exchange, and each its own mode back after it (the
// signed copy's is read-only).
Exchange exchangeFolders(const QString &staged, const QString &target, const std::function<void()> &afterStep)
{
    const auto report = [&afterStep] {
        if (afterStep)
            afterStep();
    };
    const QByteArray stagedPath = QFile::encodeName(staged);
    const QByteArray targetPath = QFile::encodeName(target);
    struct stat stagedMode;
    struct stat targetMode;
    if (::lstat(stagedPath.constData(), &stagedMode) != 0 || ::lstat(targetPath.constData(), &targetMode) != 0)
        return {false, errno};
    const auto writable = [&report](const QByteArray &path, const struct stat &mode) {
        if ((mode.st_mode & S_IWUSR) != 0)
            return true;
        const bool done = ::chmod(path.constData(), (mode.st_mode & 07777) | S_IWUSR) == 0;
        if (done)
            report();
        return done;
    };
    Exchange result;
    if (writable(stagedPath, stagedMode) && writable(targetPath, targetMode)) {
        result.done
            = ::renameat2(AT_FDCWD, stagedPath.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE) == 0;
        result.error = result.done ? 0 : errno;
    } else {
        result.error = errno;
    }
    if (result.done)
        report();
    // After the exchange each tree is at the other's path.
    ::chmod(targetPath.constData(), (result.done ? stagedMode : targetMode).st_mode & 07777);
    ::chmod(stagedPath.constData(), (result.done ? targetMode : stagedMode).st_mode & 07777);
    return result;
}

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

// An in-place replacement that another account began and a kill cut short
// leaves a copy that only that account's next start finishes: it is named,
// since the copy running now may be a mix of the two versions.
void reportOthersReplacement(const QString &staging, const QString &target)
{
    const QFileInfo info(staging);
    if (!isFolder(info) || info.ownerId() == ::geteuid() || !QFileInfo::exists(staging + u'/' + replacingNote))
        return;
    Diag::log(QStringLiteral("UPDATE_UNFINISHED"),
              QStringLiteral("%1 chưa thay xong: lần cập nhật của tài khoản %2 bị ngắt, tài khoản đó thay xong ở lần "
                             "khởi động sau")
                  .arg(target, QString::number(info.ownerId())));
}

} // namespace

StagingFolder::StagingFolder(QString target)
    : m_target(std::move(target))
    , m_path(pathFor(m_target))
{
    if (UpdateFiles::isThere(m_path))
        throw replaceFailed(m_path + QStringLiteral(" is in the way"));
    // Others may look in, so that an account that starts the copy while an
    // in-place replacement is unfinished sees the note and says so.
    constexpr QFile::Permissions othersLook
        = ownerFull | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QDir().mkdir(m_path, othersLook) || !UpdateFiles::markAsOurs(m_path)) {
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
    if (options.exchange) {
        const Exchange exchange = exchangeFolders(copy(), m_target, options.afterStep);
        if (exchange.done)
            return std::nullopt;
        if (!UpdateFiles::unsupported(exchange.error))
            return QString::fromLocal8Bit(std::strerror(exchange.error));
    }

    QFile note(m_path + u'/' + replacingNote);
    if (!note.open(QIODevice::WriteOnly) || !note.flush())
        return note.errorString();
    note.close();
    if (std::optional<QString> error = UpdateFiles::flushFolder(m_path))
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
    if (!UpdateFiles::isOurs(staging)) {
        reportOthersReplacement(staging, target);
        return;
    }
    if (QFileInfo::exists(staging + u'/' + replacingNote) && !finishReplacement(staging, target))
        return;
    UpdateFiles::removeLeftover(staging);
}

#include "updateinstaller.h"

#include "updatedownloader.h"
#include "updatefailure.h"
#include "updatefiles.h"
#include "updateimage.h"
#include "updatejobs.h"
#include "updaterelauncher.h"
#include "updatestaging.h"
#include "updatetools.h"

#include "Platform/paths.h"
#include "base/diag.h"
#include "update/signedfilelist.h"
#include "update/updateinstalltarget.h"
#include "update/updatemanifest.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Runs when the image goes out of use, before its work folder is removed.
struct Detach
{
    QString mountPoint;
    ~Detach() { UpdateImage::detach(mountPoint); }
};

UpdateFailure replaceFailed(const QString &description)
{
    return UpdateFailure::fromKey(QStringLiteral("upd.replace_failed"), {{QStringLiteral("a"), description}});
}

// The work folders of an install or a verification that a kill ended.
void removeStaleWorkFolders()
{
    UpdateFiles::WorkFolder::removeStale({UpdateInstaller::workFolderPrefix, UpdateJobs::workFolderPrefix});
}

// The staged tree reaches the disk before it is swapped in; a worker waits
// for the write-back.
QCoro::Task<> flushStaged(QString staging)
{
    if (const std::optional<QString> error = co_await QtConcurrent::run(UpdateFiles::flushFileSystem, staging))
        throw replaceFailed(*error);
}

// The swap itself reaches the disk before the old tree goes.
void flushSwap(const QString &target)
{
    if (const std::optional<QString> error = UpdateFiles::flushFolder(QFileInfo(target).absolutePath()))
        throw replaceFailed(*error);
}

} // namespace

UpdateInstaller::UpdateInstaller(UpdateSettings settings, const UpdateTools &tools, QNetworkAccessManager &network,
                                 Platform::Paths &paths, UpdateRelauncher &relauncher, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_tools(tools)
    , m_network(network)
    , m_paths(paths)
    , m_relauncher(relauncher)
{
}

QString UpdateInstaller::previousSlot() const
{
    const QString folder = m_paths.appDataDir() + QStringLiteral("/previous");
    if (!QDir().mkpath(folder))
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(folder)};
    return folder + u'/' + UpdateInstallTarget::appFolder;
}

QString UpdateInstaller::target() const
{
    return UpdateInstallTarget::resolve(m_settings.runningCopy,
                                        m_settings.registeredCopies ? m_settings.registeredCopies() : QStringList());
}

void UpdateInstaller::finishInterrupted() const
{
    removeStaleWorkFolders();
    const QString target = this->target();
    try {
        const UpdateFiles::FolderLock lock = UpdateFiles::installLock(QFileInfo(target).absolutePath());
        StagingFolder::repair(target);
    } catch (const UpdateFailure &) {
        // An install runs there now and finishes its own work, or the folder
        // is not ours to read.
    }
}

QCoro::Task<> UpdateInstaller::install(UpdateOffer offer, std::function<void()> prepareQuit,
                                       std::function<void()> requestQuit)
{
    QPointer<UpdateInstaller> self(this);
    removeStaleWorkFolders();
    const UpdateFiles::WorkFolder work(workFolderPrefix);
    const QString image = work.filePath(QStringLiteral("update.tar.xz"));
    if (offer.url.isLocalFile())
        co_await m_tools.copy(offer.url.toLocalFile(), image);
    else
        co_await UpdateDownloader::download(m_network, offer.url, image, offer.size);
    if (!self)
        co_return;

    co_await UpdateTools::checkDigest(image, offer.size, offer.sha256);
    if (!self)
        co_return;
    Diag::log(QStringLiteral("UPDATE_DOWNLOADED"), offer.version + QStringLiteral(" sha256 khớp"));

    const QString mountPoint = work.filePath(QStringLiteral("mnt"));
    if (!QDir().mkdir(mountPoint))
        throw UpdateFailure{QStringLiteral("Couldn't create the folder %1.").arg(mountPoint)};
    const Detach detach{mountPoint};
    co_await UpdateImage::attach(m_tools, image, mountPoint);
    if (!self)
        co_return;
    co_await m_tools.verifyApp(mountPoint + u'/' + UpdateInstallTarget::appFolder, offer.version);
    if (!self)
        co_return;
    Diag::log(QStringLiteral("UPDATE_VERIFIED"),
              QStringLiteral("chữ ký của nhà phát hành, phiên bản ") + offer.version);

    const QString current = m_settings.runningCopy;
    const QString target = this->target();
    if (target != current)
        Diag::log(QStringLiteral("UPDATE_TARGET"),
                  QStringLiteral("bản đang chạy ở ") + current + QStringLiteral(", thay bản cài ") + target);

    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        throw UpdateFailure::fromKey(QStringLiteral("upd.no_permission"), {{QStringLiteral("a"), folder}});

    // Held until the install returns, by whichever process, data folder or
    // account installs into this folder: the staging copy, the swap and the
    // installed version it compares with are one holder's.
    const UpdateFiles::FolderLock lock = UpdateFiles::installLock(folder);
    StagingFolder::repair(target);
    // Only a folder that a release made is replaced as a whole: never a shared
    // prefix such as /usr or ~/.local that also holds other programs.
    if (QFileInfo::exists(target) && !QFileInfo::exists(target + u'/' + SignedFileList::listPath))
        throw replaceFailed(target + QStringLiteral(" is not a Carmadel install folder"));
    // Another install may have put a newer copy there since this one began.
    if (const std::optional<QString> installed = UpdateTools::versionAt(target);
        installed && UpdateManifest::compare(offer.version, *installed) <= 0)
        throw replaceFailed(QStringLiteral("version %1 is already installed").arg(*installed));

    // Gone when the install ends, whatever the outcome: after a swap it holds
    // the replaced copy, after a failure a part of the new one.
    StagingFolder staging(target);
    const QString newCopy = mountPoint + u'/' + UpdateInstallTarget::appFolder;
    co_await m_tools.copy(newCopy, staging.copy());
    if (!self)
        co_return;
    // A folder made in a set-group-ID folder inherits the bit; the signature
    // holds the modes of the checked copy.
    UpdateFiles::copyFolderModes(newCopy, staging.copy());
    co_await m_tools.verifyApp(staging.copy(), offer.version);
    if (!self)
        co_return;

    const QString slot = previousSlot();
    const bool replacing = QFileInfo::exists(target);
    bool keptPrevious = false;
    if (replacing) {
        keptPrevious = co_await keepPrevious(target, slot);
        if (!self)
            co_return;
    }
    co_await flushStaged(staging.copy());
    if (!self)
        co_return;
    const std::optional<QString> error = replacing ? staging.swapIn() : UpdateFiles::moveEntry(staging.copy(), target);
    if (error)
        throw replaceFailed(*error);
    flushSwap(target);
    Diag::log(QStringLiteral("UPDATE_INSTALLED"),
              m_settings.version + QStringLiteral(" -> ") + offer.version
                  + (keptPrevious ? QStringLiteral("; bản cũ giữ ở ") + slot : QString()));

    const bool agentUsable = co_await m_relauncher.canUseAgent();
    if (!self)
        co_return;
    m_relauncher.relaunch(target, agentUsable, prepareQuit, std::move(requestQuit));
}

QCoro::Task<bool> UpdateInstaller::keepPrevious(QString target, QString slot)
{
    // The slot is emptied only for a copy that will happen, and never while
    // the running copy lives in it. A failed copy stops the update here.
    if (UpdateInstallTarget::isInPreviousSlot(m_settings.runningCopy))
        co_return false;
    UpdateFiles::removeTree(slot);
    co_await m_tools.copy(target, slot);
    co_return true;
}

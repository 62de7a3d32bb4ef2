#include "updateinstaller.h"

#include "updatedownloader.h"
#include "updatefailure.h"
#include "updatefiles.h"
#include "updateimage.h"
#include "updaterelauncher.h"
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
    const QString target = this->target();
    const QString folder = QFileInfo(target).absolutePath();
    try {
        const UpdateFiles::InstallLock lock(folder);
        UpdateFiles::finishSwap(target);
        UpdateFiles::removeOrReport(folder + u'/' + UpdateInstallTarget::stagingName);
    } catch (const UpdateFailure &) {
        // An install runs there now and finishes its own work, or the folder
        // is not ours to read.
    }
}

QCoro::Task<> UpdateInstaller::install(UpdateOffer offer, std::function<void()> prepareQuit,
                                       std::function<void()> requestQuit)
{
    QPointer<UpdateInstaller> self(this);
    const UpdateFiles::WorkFolder work(QStringLiteral("carmadel-update-"));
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
    const UpdateFiles::InstallLock lock(folder);
    UpdateFiles::finishSwap(target);
    // Only a folder that a release made is replaced as a whole: never a shared
    // prefix such as /usr or ~/.local that also holds other programs.
    if (QFileInfo::exists(target) && !QFileInfo::exists(target + u'/' + SignedFileList::listPath))
        throw replaceFailed(target + QStringLiteral(" is not a Carmadel install folder"));
    // Another install may have put a newer copy there since this one began.
    if (const std::optional<QString> installed = UpdateTools::versionAt(target);
        installed && UpdateManifest::compare(offer.version, *installed) <= 0)
        throw replaceFailed(QStringLiteral("version %1 is already installed").arg(*installed));

    const QString staging = folder + u'/' + UpdateInstallTarget::stagingName;
    UpdateFiles::removeOrReport(staging);
    // Gone when the install ends, whatever the outcome: after a swap it holds
    // the replaced copy, after a failure a part of the new one.
    const UpdateFiles::RemovedAtEnd stagingCopy(staging);
    co_await m_tools.copy(mountPoint + u'/' + UpdateInstallTarget::appFolder, staging);
    if (!self)
        co_return;
    co_await m_tools.verifyApp(staging, offer.version);
    if (!self)
        co_return;

    const QString slot = previousSlot();
    const bool keptPrevious = co_await replace(target, staging, slot);
    if (!self)
        co_return;
    Diag::log(QStringLiteral("UPDATE_INSTALLED"),
              m_settings.version + QStringLiteral(" -> ") + offer.version
                  + (keptPrevious ? QStringLiteral("; bản cũ giữ ở ") + slot : QString()));

    const bool agentUsable = co_await m_relauncher.canUseAgent();
    if (!self)
        co_return;
    m_relauncher.relaunch(target, agentUsable, prepareQuit, std::move(requestQuit));
}

QCoro::Task<bool> UpdateInstaller::replace(QString target, QString staging, QString slot)
{
    if (!QFileInfo::exists(target)) {
        co_await flushStaged(staging);
        if (const std::optional<QString> error = UpdateFiles::moveEntry(staging, target))
            throw replaceFailed(*error);
        flushSwap(target);
        co_return false;
    }

    // The slot is emptied only for a copy that will happen, and never while
    // the running copy lives in it. A failed copy stops the update here.
    bool kept = false;
    if (!UpdateInstallTarget::isInPreviousSlot(m_settings.runningCopy)) {
        UpdateFiles::removeTree(slot);
        co_await m_tools.copy(target, slot);
        kept = true;
    }
    co_await flushStaged(staging);
    const UpdateFiles::Swap swapped = UpdateFiles::swapInPlace(target, staging);
    if (!swapped.ok)
        throw replaceFailed(swapped.errorText);
    flushSwap(target);
    UpdateFiles::removeOrReport(swapped.oldEntry);
    co_return kept;
}

#include "updatejobs.h"

#include "updatefailure.h"
#include "updatefiles.h"
#include "updateimage.h"
#include "updatetools.h"

#include "update/updateinstalltarget.h"
#include "update/updatemanifest.h"
#include "update/updateoffer.h"

#include <QFileInfo>
#include <QUrl>

UpdateJobs::UpdateJobs(UpdateSettings settings, const UpdateTools &tools, Install install,
                       std::function<bool()> isManagedDevice)
    : m_settings(std::move(settings))
    , m_tools(tools)
    , m_install(std::move(install))
    , m_isManagedDevice(std::move(isManagedDevice))
{
}

QCoro::Task<UpdateJobs::Failure> UpdateJobs::verifyPackage(QString path, QString version, QString sha256, qint64 size)
{
    const UpdateTools &tools = m_tools;
    // Always an absolute path: a name starting with "-" is never an option.
    const QString archive = QFileInfo(path).absoluteFilePath();
    try {
        co_await UpdateTools::checkDigest(archive, size, sha256);
        const UpdateFiles::WorkFolder folder(workFolderPrefix);
        Failure failure;
        try {
            co_await UpdateImage::attach(tools, archive, folder.path());
            co_await tools.verifyApp(folder.filePath(UpdateInstallTarget::appFolder), version);
        } catch (const UpdateFailure &verifyFailure) {
            failure = verifyFailure.message;
        }
        UpdateImage::detach(folder.path());
        co_return failure;
    } catch (const UpdateFailure &checkFailure) {
        co_return QString(checkFailure.message);
    }
}

QCoro::Task<UpdateJobs::Failure> UpdateJobs::installLocalPackage(QString path, QString version,
                                                                 std::function<void()> starting)
{
    const QString current = m_settings.version;
    const Install install = m_install;
    try {
        // A managed child computer updates only behind the parent gate.
        if (m_isManagedDevice && m_isManagedDevice())
            throw UpdateFailure{QStringLiteral("this computer is managed: updates need a parent")};
        if (UpdateManifest::compare(version, current) <= 0)
            throw UpdateFailure{QStringLiteral("only newer versions can be installed")};
        const QFileInfo given(path);
        if (!given.isFile())
            throw UpdateFailure{QStringLiteral("No such file: ") + path};
        // A link is resolved once, here: the install copies the file it names.
        const QFileInfo file(given.canonicalFilePath());
        // The size and digest only describe the given file; the install proves
        // it by the signed file list inside, checked with the built-in key.
        const QString digest = co_await UpdateTools::sha256Hex(file.filePath());
        if (starting)
            starting();
        const UpdateOffer offer{version, QUrl::fromLocalFile(file.filePath()), digest, file.size(), QString()};
        co_await install(offer);
    } catch (const UpdateFailure &failure) {
        co_return QString(failure.message);
    }
    co_return std::nullopt;
}

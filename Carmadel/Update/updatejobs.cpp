/*
 * Runs the two command-line jobs on a release archive and turns a thrown UpdateFailure into one
 * printed line and exit status 1. Installing checks that the request is allowed, measures the file
 * and passes an offer built from those measurements to the injected install function. Verifying
 * works the other way round: the caller supplies the expected digest and size, the archive is
 * compared with them first, and after that it is extracted, verified and detached.
 */
#include "updatejobs.h"

#include "updatefailure.h"
#include "updatefiles.h"
#include "updateimage.h"
#include "updatetools.h"

#include "update/updateinstalltarget.h"
#include "update/updateoffer.h"
#include "update/updatemanifest.h"
#include "update/versiontext.h"

#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

UpdateJobs::UpdateJobs(UpdateSettings settings, const UpdateTools &tools, Install install,
                       std::function<bool()> isManagedDevice)
    : m_settings(std::move(settings))
    , m_tools(tools)
    , m_install(std::move(install))
    , m_isManagedDevice(std::move(isManagedDevice))
{
}

QCoro::Task<std::optional<int>> UpdateJobs::installArchive(QString version, QString archive, QTextStream &out)
{
    // Both copies are made before the digest suspends, so the rest of the job does not read this
    // object's members.
    const QString current = m_settings.version;
    const Install install = m_install;
    try {
        // A managed child computer updates only behind the parent gate.
        if (m_isManagedDevice && m_isManagedDevice())
            throw UpdateFailure{QStringLiteral("this computer is managed: updates need a parent")};
        // A result of zero is refused too, so reinstalling the running version fails just like a
        // downgrade.
        if (UpdateManifest::compare(version, current) <= 0)
            throw UpdateFailure{QStringLiteral("only newer versions can be installed")};
        const QFileInfo file(archive);
        if (!file.isFile())
            throw UpdateFailure{QStringLiteral("No such file: ") + archive};
        // The size and digest only describe the given file; the install proves
        // it by the signed file list inside it, checked with the built-in key.
        const QString digest = co_await UpdateTools::sha256Hex(file.absoluteFilePath());
        out << "UPDATE_TEST_START " << current << " -> " << version << Qt::endl;
        const UpdateOffer offer{version, QUrl::fromLocalFile(file.absoluteFilePath()), digest, file.size(), QString()};
        co_await install(offer);
    } catch (const UpdateFailure &failure) {
        out << "UPDATE_TEST_FAIL: " << failure.message << Qt::endl;
        co_return 1;
    }
    co_return std::nullopt;
}

QCoro::Task<int> UpdateJobs::verifyArchive(QString archive, QString version, QString sha256, QString sizeText,
                                           QTextStream &out)
{
    const UpdateTools &tools = m_tools;
    // Always an absolute path: a name starting with "-" is never an option.
    const QString path = QFileInfo(archive).absoluteFilePath();
    // Text that does not parse as an integer becomes -1, a size no file can have.
    const qint64 size = VersionText::parseInteger(sizeText).value_or(-1);
    std::optional<QString> failure;
    try {
        co_await UpdateTools::checkDigest(path, size, sha256);
        const UpdateFiles::WorkFolder folder(QStringLiteral("verify-"));
        // This inner catch stores the message instead of leaving the block, so control still
        // reaches the detach below while the work folder is in scope. A failed attach needs that
        // as well, since it may have extracted part of the tree.
        try {
            co_await UpdateImage::attach(tools, path, folder.path());
            co_await tools.verifyApp(folder.filePath(UpdateInstallTarget::appFolder), version);
        } catch (const UpdateFailure &verifyFailure) {
            failure = verifyFailure.message;
        }
        UpdateImage::detach(folder.path());
    } catch (const UpdateFailure &checkFailure) {
        failure = checkFailure.message;
    }
    if (failure) {
        out << "UPDATE_VERIFY_FAIL: " << *failure << Qt::endl;
        co_return 1;
    }
    out << "UPDATE_VERIFY_OK" << Qt::endl;
    co_return 0;
}

#include "updatesettings.h"

#include "base/buildconfig.h"
#include "base/ownfile.h"
#include "update/updaterelaunchplan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// Far beyond any desktop entry.
constexpr qint64 maxEntryBytes = 1 << 20;

} // namespace

std::optional<QString> UpdateSettings::installFolderOf(const QString &desktopFile)
{
    // The user's entry lies in a folder the user controls: read only as a
    // regular file of a bounded size.
    const std::optional<QByteArray> entry = OwnFile::read(desktopFile, maxEntryBytes);
    if (!entry)
        return std::nullopt;
    for (const QByteArray &bytes : entry->split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (!line.startsWith(u"Exec="))
            continue;
        const QString command = line.mid(5);
        const QString program = command.startsWith(u'"') ? command.section(u'"', 1, 1) : command.section(u' ', 0, 0);
        const QString suffix = u'/' + UpdateRelaunchPlan::executable;
        // A path ends at its first NUL for the system: one that holds one
        // names another folder than it says.
        if (!program.startsWith(u'/') || !program.endsWith(suffix) || program.contains(QChar(0)))
            return std::nullopt;
        // Qt gives back the path as it is when it cannot resolve it for
        // another reason than a missing part (a name too long).
        const QString folder = QFileInfo(program.chopped(suffix.size())).canonicalFilePath();
        return folder.isEmpty() || !QFileInfo(folder).isDir() ? std::nullopt : std::optional(folder);
    }
    return std::nullopt;
}

namespace {

QStringList registeredInstallFolders()
{
    QStringList folders;
    const QString entry
        = QStringLiteral("/applications/") + UpdateSettings::releaseIdentifier + QStringLiteral(".desktop");
    // The user's data folder first, then the system's.
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (const std::optional<QString> folder = UpdateSettings::installFolderOf(dataDir + entry);
            folder && !folders.contains(*folder))
            folders.append(*folder);
    }
    return folders;
}

UpdateManifest::OSVersion runningOSVersion()
{
    const QStringList parts = QSysInfo::productVersion().split(u'.');
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

} // namespace

QUrl UpdateSettings::manifestURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(trust.downloadHost);
    url.setPath(QStringLiteral("/download/update-stable.json"));
    return url;
}

UpdateSettings UpdateSettings::forThisBuild()
{
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString version = QString::fromLatin1(BuildConfig::version);
    return {
        QString::fromLatin1(BuildConfig::bundleIdentifier),
        version.isEmpty() ? QStringLiteral("0.0.0") : version,
        {QString::fromLatin1(BuildConfig::updatePublicKey), QString::fromLatin1(BuildConfig::downloadHost)},
        QString::fromLatin1(BuildConfig::teamIdentifier),
        binDir + QStringLiteral("/carmadel-codesign"),
        QFileInfo(binDir + QStringLiteral("/..")).canonicalFilePath(),
        registeredInstallFolders,
        QCoreApplication::applicationPid(),
        runningOSVersion(),
    };
}

#include "updatesettings.h"

#include "base/buildconfig.h"
#include "update/updaterelaunchplan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// The install folder an application's desktop entry starts, when its Exec
// program is an install folder's executable.
std::optional<QString> installFolderOf(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(u"Exec="))
            continue;
        const QString command = line.mid(5);
        const QString program = command.startsWith(u'"') ? command.section(u'"', 1, 1) : command.section(u' ', 0, 0);
        const QString suffix = u'/' + UpdateRelaunchPlan::executable;
        if (!program.startsWith(u'/') || !program.endsWith(suffix))
            return std::nullopt;
        const QString folder = QFileInfo(program.chopped(suffix.size())).canonicalFilePath();
        return folder.isEmpty() ? std::nullopt : std::optional(folder);
    }
    return std::nullopt;
}

QStringList registeredInstallFolders()
{
    QStringList folders;
    const QString entry
        = QStringLiteral("/applications/") + UpdateSettings::releaseIdentifier + QStringLiteral(".desktop");
    // The user's data folder first, then the system's.
    for (const QString &dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (const std::optional<QString> folder = installFolderOf(dataDir + entry);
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

#pragma once

#include "update/updatemanifest.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What the updater knows of this build and of where it runs.
struct UpdateSettings
{
    // Only the release build updates itself.
    static constexpr QLatin1StringView releaseIdentifier{"com.carmadel.mac"};
    static constexpr QLatin1StringView platform{"linux"};
    static constexpr QLatin1StringView channel{"stable"};

    QString bundleIdentifier;
    // The running version; "0.0.0" when the build declares none.
    QString version;
    // The maker's signing key and download host.
    UpdateManifest::Trust trust;
    // The signing team every installed copy must carry.
    QString teamIdentifier;
    // The signature checker (carmadel-codesign) of the running copy.
    QString codesignTool;
    // The running copy's install folder, links resolved.
    QString runningCopy;
    // Install folders of the copies registered on this computer, links
    // resolved, in the order the system lists them.
    std::function<QStringList()> registeredCopies;
    qint64 processId = 0;
    UpdateManifest::OSVersion osVersion;

    // https://<download host>/download/update-stable.json
    QUrl manifestURL() const;

    // The values of the running build.
    static UpdateSettings forThisBuild();
    // The install folder (links resolved) that the desktop entry in
    // `desktopFile` starts, when its first Exec program is a whole path to an
    // install folder's executable; nothing otherwise, and for anything but a
    // regular file.
    static std::optional<QString> installFolderOf(const QString &desktopFile);
};

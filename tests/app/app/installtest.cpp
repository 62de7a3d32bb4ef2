// The installed-copy rule on a tree that `cmake --install` made.
#include "Platform/linux/installtree.h"

#include "base/buildconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(InstalledCopy, AnInstallTreeCountsAndTheBuildTreeDoesNot)
{
    QTemporaryDir prefix;
    QProcess install;
    install.start(
        QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(CARMADEL_BUILD_DIR), QStringLiteral("--prefix"), prefix.path()});
    // The limit is two minutes. The wait also answers false when cmake cannot be started, so that
    // case stops the test here.
    ASSERT_TRUE(install.waitForFinished(120'000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().constData();

    const QString executable = prefix.filePath(QStringLiteral("bin/carmadel"));
    ASSERT_TRUE(QFileInfo(executable).isExecutable());
    // The prefix is what remains of the path without bin/carmadel. It is compared with the
    // absolute path, while the settled rule below gets the canonical one, with symbolic links
    // resolved, in case the temporary folder lies behind a link.
    EXPECT_EQ(Platform::InstallTree::prefixOf(executable), QFileInfo(prefix.path()).absoluteFilePath());
    EXPECT_TRUE(Platform::InstallTree::isSettled(QFileInfo(prefix.path()).canonicalFilePath()));
    // The executable in the build tree belongs to no install tree, so there is no prefix to answer
    // with.
    EXPECT_EQ(Platform::InstallTree::prefixOf(QStringLiteral(CARMADEL_EXECUTABLE)), std::nullopt);

    QFile marker(prefix.filePath(QStringLiteral("share/carmadel/bundle.json")));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    // Text that is not JSON gives an empty object here, whose values read as empty strings, so a
    // damaged file shows up in the comparisons below.
    const QJsonObject bundle = QJsonDocument::fromJson(marker.readAll()).object();
    EXPECT_EQ(bundle[QStringLiteral("identifier")].toString(), QString::fromLatin1(BuildConfig::bundleIdentifier));
    EXPECT_EQ(bundle[QStringLiteral("version")].toString(), QString::fromLatin1(BuildConfig::version));
    EXPECT_EQ(bundle[QStringLiteral("build")].toString(), QString::fromLatin1(BuildConfig::buildNumber));

    QFile entry(prefix.filePath(
        QStringLiteral("share/applications/%1.desktop").arg(QString::fromLatin1(BuildConfig::bundleIdentifier))));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The entry must carry the full path under this prefix, in quotes, so that a prefix with
    // spaces still starts the right program.
    EXPECT_TRUE(entry.readAll().contains(QStringLiteral("Exec=\"%1\"").arg(executable).toUtf8()));
    EXPECT_TRUE(QFile::exists(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/carmadel.svg"))));
}

TEST(InstalledCopy, RemovableMediaAMountedImageAndThePreviousVersionDoNotSettle)
{
    // Nothing creates these folders, so the answers rest on the paths alone. The last one lies
    // under /home/mai/.local, which settles by itself: the folder of the previous version has to
    // be recognised further down the path.
    const std::pair<const char *, bool> cases[] = {
        {"/opt/carmadel", true},
        {"/home/mai/.local", true},
        {"/media/mai/usb/carmadel", false},
        {"/run/media/mai/usb", false},
        {"/mnt/carmadel", false},
        {"/tmp/.mount_CarmadXyz/usr", false},
        {"/home/mai/.local/share/Carmadel/previous/carmadel", false},
    };
    for (const auto &[path, settled] : cases)
        EXPECT_EQ(Platform::InstallTree::isSettled(QString::fromLatin1(path)), settled) << path;
}

} // namespace

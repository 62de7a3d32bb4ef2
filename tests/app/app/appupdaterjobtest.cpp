/*
 * Runs the updater's install and verification coroutines to their end against archives the harness
 * builds, and compares the failure they return with the expected text; no failure means success.
 * Installs go through one helper that also counts how often the start callback fired, which tells
 * a refusal before the work from a failure during it. The tests also look at what is left behind,
 * such as the installed version and the temporary folder, so scratch files go beside that folder.
 */
#include "updateharness.h"

#include "Update/updateimage.h"
#include "update/sha256.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct InstallRun
{
    Updater::Failure failure;
    int started = 0;
};

InstallRun installJob(UpdateHarness &harness, const QString &version, const QString &archive)
{
    int started = 0;
    // The updater takes the archive first and this helper the version first; both are strings, so
    // a swap would still compile. waitFor blocks until the task ends, which keeps the captured
    // counter alive while it runs.
    const Updater::Failure failure
        = QCoro::waitFor(harness.updater->installLocalPackage(archive, version, [&started] { ++started; }));
    return {failure, started};
}

TEST(AppUpdaterJobs, InstallJobInstallsALocalArchiveOrTheOneALinkNamesAndRelaunches)
{
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "a relative link to the archive" : "the archive");
        // A new harness for each pass: the first leaves 1.1.0 installed, and a second install of
        // 1.1.0 would be refused as not newer.
        UpdateHarness harness;
        const UpdateHarness::Release release = harness.makeRelease({});
        QString given = release.path;
        if (throughLink) {
            const QString links = harness.tempFolder() + QStringLiteral("/../links");
            QDir().mkpath(links);
            given = links + QStringLiteral("/update.tar.xz");
            // The target is written relative to the links folder, because the system resolves a
            // relative link from the folder that holds it and not from the current one.
            ASSERT_EQ(::symlink(QFile::encodeName(QDir(links).relativeFilePath(release.path)).constData(),
                                QFile::encodeName(given).constData()),
                      0);
        }

        const InstallRun run = installJob(harness, QStringLiteral("1.1.0"), given);

        EXPECT_EQ(run.failure, std::nullopt);
        EXPECT_EQ(run.started, 1);
        EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.1.0"));
        EXPECT_TRUE(QFile::exists(release.path)) << "the given file stays";
        // For the link this follows it to the archive, so it fails if either the link or its
        // target is gone.
        EXPECT_TRUE(QFileInfo::exists(given));
        EXPECT_EQ(harness.forcedExit.armed.size(), 1);
        EXPECT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
    }
}

TEST(AppUpdaterJobs, InstallJobRefusals)
{
    // One harness serves every case, since each must leave 1.0.0 in place; a case that did install
    // would also upset those after it.
    UpdateHarness harness;
    const UpdateHarness::Release good = harness.makeRelease({});
    const SigningKey stranger = SigningKey::generate();
    const UpdateHarness::Release foreign = harness.makeRelease({}, &stranger);
    const struct
    {
        const char *name;
        QString version;
        QString archive;
        bool managed;
        QString failure;
        // 0 where the refusal comes before the start callback; 1 for the foreign signature, which
        // is found only after the callback has fired.
        int started;
    } cases[] = {
        {"same version, refused before the file is read", QStringLiteral("1.0.0"), QStringLiteral("/nonexistent"),
         false, QStringLiteral("only newer versions can be installed"), 0},
        {"older version", QStringLiteral("0.9.9"), good.path, false,
         QStringLiteral("only newer versions can be installed"), 0},
        {"managed child computer", QStringLiteral("1.1.0"), good.path, true,
         QStringLiteral("this computer is managed: updates need a parent"), 0},
        {"missing file", QStringLiteral("1.1.0"), good.path + QStringLiteral(".gone"), false,
         QStringLiteral("No such file: ") + good.path + QStringLiteral(".gone"), 0},
        // Its own size and digest prove nothing: only the built-in key does.
        {"signed by someone else", QStringLiteral("1.1.0"), foreign.path, false,
         QStringLiteral("Verification step failed (carmadel-codesign): carmadel-codesign: the file list's signature is "
                        "not valid"),
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The managed case has a newer version and a good archive, so this check is the one thing
        // left to refuse it.
        harness.updater->setManagedDeviceCheck([&] { return c.managed; });
        const InstallRun run = installJob(harness, c.version, c.archive);
        EXPECT_EQ(run.failure.value_or(QString()).toStdString(), c.failure.toStdString());
        EXPECT_EQ(run.started, c.started);
        EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
        EXPECT_TRUE(harness.forcedExit.armed.isEmpty());
    }
}

TEST(AppUpdaterJobs, VerifyJobVerdicts)
{
    UpdateHarness harness;
    const UpdateHarness::Release good = harness.makeRelease({});
    // Verified below with its own digest and size, so it gets past those two checks and fails on
    // the identifier alone.
    const UpdateHarness::Release devBuild = harness.makeRelease({.identifier = QStringLiteral("com.carmadel.mac.dev")});
    // A name that would read as an option is passed on as an absolute path.
    const QString dashed = harness.tempFolder() + QStringLiteral("/../-archive.tar.xz");
    QFile::copy(good.path, dashed);
    const struct
    {
        const char *name;
        QString archive;
        QString sha256;
        qint64 size;
        QString version;
        std::optional<QString> failure;
    } cases[] = {
        {"valid", good.path, good.sha256, good.size, QStringLiteral("1.1.0"), std::nullopt},
        {"relative name starting with a dash", QStringLiteral("-archive.tar.xz"), good.sha256, good.size,
         QStringLiteral("1.1.0"), std::nullopt},
        {"size not a number", good.path, good.sha256, -1, QStringLiteral("1.1.0"),
         QStringLiteral("Download size doesn't match; not installing.")},
        {"wrong digest", good.path, QString(64, u'f'), good.size, QStringLiteral("1.1.0"),
         QStringLiteral("Download checksum (SHA-256) doesn't match; not installing.")},
        {"development identifier", devBuild.path, devBuild.sha256, devBuild.size, QStringLiteral("1.1.0"),
         QStringLiteral("The update isn't the Carmadel app.")},
        {"other version", good.path, good.sha256, good.size, QStringLiteral("1.2.0"),
         QStringLiteral("The package version doesn't match the update info.")},
    };
    // The current folder belongs to the whole process, and the relative name in the table resolves
    // only from the folder of the copy.
    const QString savedDir = QDir::currentPath();
    QDir::setCurrent(QFileInfo(dashed).absolutePath());
    // The loop uses EXPECT only: a failed ASSERT would return from the test before the folder is
    // restored.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Updater::Failure failure
            = QCoro::waitFor(harness.updater->verifyPackage(c.archive, c.version, c.sha256, c.size));
        EXPECT_EQ(failure.value_or(QString()).toStdString(), c.failure.value_or(QString()).toStdString());
        EXPECT_EQ(QDir(harness.tempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << "the verification folder is removed";
    }
    QDir::setCurrent(savedDir);
}

// Both are a few kilobytes; unpacked they would fill the temporary folder or
// keep every step busy until its time limit.
TEST(AppUpdaterJobs, VerifyJobRefusesArchivesThatUnpackTooLargeBeforeExtracting)
{
    UpdateHarness harness;
    QStringList extractions;
    // Only watches: it notes runs with --extract and returns an empty optional in place of a
    // result of its own.
    InterceptingRunner runner(harness.tools, [&](const QString &program, const QStringList &arguments) {
        if (arguments.contains(QStringLiteral("--extract")))
            extractions.append(program);
        return std::optional<Platform::ToolResult>();
    });
    harness.runner = &runner;
    harness.createUpdater();

    const QString work = harness.tempFolder() + QStringLiteral("/../archives");
    QDir().mkpath(work + QStringLiteral("/Carmadel"));
    QFile big(work + QStringLiteral("/Carmadel/big"));
    // Resizing sets the length to 21474836480 bytes without writing them; 20LL makes the product
    // 64 bits wide, as it would overflow an int.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(20LL * 1024 * 1024 * 1024));
    big.close();
    const QString sparse = work + QStringLiteral("/sparse.tar.xz");
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"),
                                {QStringLiteral("--sparse"), QStringLiteral("-cJf"), sparse, QStringLiteral("-C"), work,
                                 QStringLiteral("Carmadel")}),
              0);
    // Streams can be joined: three of 64 MiB of zeros each.
    const QString bomb = work + QStringLiteral("/bomb.tar.xz");
    // The word after the script becomes $0 and the bomb path $1. The joined file unpacks to 3
    // times 64 MiB, 192 MiB in all, though a single stream in it accounts for only 64.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("head -c 64M /dev/zero | xz -0 > \"$1.part\" && "
                                                "cat \"$1.part\" \"$1.part\" \"$1.part\" > \"$1\""),
                                 QStringLiteral("sh"), bomb}),
              0);

    for (const QString &archive : {sparse, bomb}) {
        SCOPED_TRACE(archive.toStdString());
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_LT(bytes.size(), 64 * 1024);

        // Digest and size are taken from the archive itself, so neither check can be what refuses
        // it.
        const Updater::Failure failure = QCoro::waitFor(
            harness.updater->verifyPackage(archive, QStringLiteral("1.1.0"), Sha256::hexOf(bytes), bytes.size()));

        EXPECT_EQ(failure.value_or(QString()),
                  QStringLiteral("Verification step failed (tar): the archive unpacks to more than %1 bytes")
                      .arg(UpdateImage::maxUnpackedBytes));
        EXPECT_EQ(extractions, QStringList());
        EXPECT_EQ(QDir(harness.tempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

} // namespace

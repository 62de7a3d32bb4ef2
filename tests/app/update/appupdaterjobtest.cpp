/*
 * Runs the updater's install and verify jobs to their end and compares the status, the exact text
 * they print and what they leave on disk. The harness starts with version 1.0.0 installed and
 * makes release archives, signed or not, for the jobs to take. Refused jobs must leave the
 * installed version and the temporary folder as they were, which is also what lets the cases of
 * one table share a harness.
 */
#include "updateharness.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// No status means that the install job went through and gives no exit code of its own; a refusal
// gives 1. The verify job gives a number either way.
struct JobRun
{
    std::optional<int> status;
    QString output;
};

// Blocks until the coroutine has finished. The stream writes straight into the string, so the
// output is complete without a flush.
JobRun installJob(UpdateHarness &harness, const QString &version, const QString &archive)
{
    QString output;
    QTextStream out(&output);
    const std::optional<int> status = QCoro::waitFor(harness.updater->installArchive(version, archive, out));
    return {status, output};
}

JobRun verifyJob(UpdateHarness &harness, const QString &archive, const QString &version, const QString &sha256,
                 const QString &size)
{
    QString output;
    QTextStream out(&output);
    const int status = QCoro::waitFor(harness.updater->verifyArchive(archive, version, sha256, size, out));
    return {status, output};
}

TEST(AppUpdaterJobs, InstallJobPrintsOnlyItsStartLineAndRelaunches)
{
    UpdateHarness harness;
    const UpdateHarness::Release release = harness.makeRelease({});

    const JobRun run = installJob(harness, QStringLiteral("1.1.0"), release.path);

    // Success shows as the absence of a status, not as 0.
    EXPECT_EQ(run.status, std::nullopt);
    EXPECT_EQ(run.output, QStringLiteral("UPDATE_TEST_START 1.0.0 -> 1.1.0\n"));
    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.1.0"));
    EXPECT_TRUE(QFile::exists(release.path)) << "the given file stays";
    EXPECT_EQ(harness.forcedExit.armed.size(), 1);
    // The relaunch may be recorded only after the job has returned, so the test waits for its line
    // instead of reading it at once.
    ASSERT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
}

// The expected lines also pin the order of the checks. A version that isn't newer is refused
// before the archive is opened, as the nonexistent path shows, and a managed computer is refused
// before the signature matters. Only the foreign signature gets as far as the start line.
TEST(AppUpdaterJobs, InstallJobRefusals)
{
    UpdateHarness harness;
    const UpdateHarness::Release unsigned_ = harness.makeRelease({}, nullptr);
    const SigningKey stranger = SigningKey::generate();
    const UpdateHarness::Release foreign = harness.makeRelease({}, &stranger);
    const struct
    {
        const char *name;
        QString version;
        QString archive;
        bool managed;
        QString line;
    } cases[] = {
        {"same version", QStringLiteral("1.0.0"), QStringLiteral("/nonexistent"), false,
         QStringLiteral("UPDATE_TEST_FAIL: only newer versions can be installed\n")},
        {"older version", QStringLiteral("0.9.9"), unsigned_.path, false,
         QStringLiteral("UPDATE_TEST_FAIL: only newer versions can be installed\n")},
        {"managed child computer", QStringLiteral("1.1.0"), unsigned_.path, true,
         QStringLiteral("UPDATE_TEST_FAIL: this computer is managed: updates need a parent\n")},
        {"signed by someone else", QStringLiteral("1.1.0"), foreign.path, false,
         QStringLiteral("UPDATE_TEST_START 1.0.0 -> 1.1.0\n"
                        "UPDATE_TEST_FAIL: Verification step failed (carmadel-codesign): carmadel-codesign: the file "
                        "list's signature is not valid\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced in each round, because the lambda refers to that round's case.
        harness.updater->setManagedDeviceCheck([&] { return c.managed; });
        const JobRun run = installJob(harness, c.version, c.archive);
        EXPECT_EQ(run.status, 1);
        // Compared as standard strings so that a mismatch prints as readable text.
        EXPECT_EQ(run.output.toStdString(), c.line.toStdString());
        // A refusal that still swapped the folder would show here, and would spoil the version
        // comparison in the next case.
        EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
    }
}

TEST(AppUpdaterJobs, VerifyJobVerdicts)
{
    UpdateHarness harness;
    const UpdateHarness::Release good = harness.makeRelease({});
    const UpdateHarness::Release devBuild = harness.makeRelease({.identifier = QStringLiteral("com.carmadel.mac.dev")});
    // A name that would read as an option is passed on as an absolute path.
    const QString dashed = harness.tempFolder() + QStringLiteral("/../-archive.tar.xz");
    // The copy lies beside the temporary folder, not in it, because the loop below expects that
    // folder to be empty.
    QFile::copy(good.path, dashed);
    const QString size = QString::number(good.size);
    // Each failing case has one thing wrong, so its message can come from one check only: "12kB"
    // goes with the right digest, the 64 letters f have a digest's length and go with the right
    // size, and the development build brings its own matching digest and size.
    const struct
    {
        const char *name;
        QString archive;
        QString sha256;
        QString size;
        int status;
        QString line;
    } cases[] = {
        {"valid", good.path, good.sha256, size, 0, QStringLiteral("UPDATE_VERIFY_OK\n")},
        {"relative name starting with a dash", QStringLiteral("-archive.tar.xz"), good.sha256, size, 0,
         QStringLiteral("UPDATE_VERIFY_OK\n")},
        {"size not a number", good.path, good.sha256, QStringLiteral("12kB"), 1,
         QStringLiteral("UPDATE_VERIFY_FAIL: Download size doesn't match; not installing.\n")},
        {"wrong digest", good.path, QString(64, u'f'), size, 1,
         QStringLiteral("UPDATE_VERIFY_FAIL: Download checksum (SHA-256) doesn't match; not installing.\n")},
        {"development identifier", devBuild.path, devBuild.sha256, QString::number(devBuild.size), 1,
         QStringLiteral("UPDATE_VERIFY_FAIL: The update isn't the Carmadel app.\n")},
    };
    const QString savedDir = QDir::currentPath();
    // The relative name "-archive.tar.xz" resolves only from the folder that holds it.
    QDir::setCurrent(QFileInfo(dashed).absolutePath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const JobRun run = verifyJob(harness, c.archive, QStringLiteral("1.1.0"), c.sha256, c.size);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output.toStdString(), c.line.toStdString());
        // Holds after failures as well as after success, so no path through the job may leave its
        // folder behind.
        EXPECT_EQ(QDir(harness.tempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << "the verification folder is removed";
    }
    // The working directory belongs to the whole process, so later tests would otherwise start in
    // the wrong place.
    QDir::setCurrent(savedDir);
}

} // namespace

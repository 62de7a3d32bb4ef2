/*
 * Runs whole installs with a harness that builds signed archives, serves them from a fake service
 * and holds an installed copy at version 1.0.0, then looks at what is left on disk, in the log and
 * in the recorded tool calls. A test shapes a release, turns it into an offer with `serve` and
 * hands that to `install`, which gives nothing on success and the failure text otherwise. Tests
 * that change the settings or the runner call `createUpdater` afterwards, before they install.
 * Tests that depend on the permissions a normal account meets form a second suite, which one test
 * starts again in a child process when run as root. Kills in the middle of a replacement are
 * simulated by driving `StagingFolder` directly, with a hook that throws after a chosen step.
 */
#include "updateharness.h"

#include "Update/updatefailure.h"
#include "Update/updatefiles.h"
#include "Update/updatestaging.h"
#include "Update/updatetools.h"
#include "update/sha256.h"
#include "update/signedfilelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Hidden names are included because the staging folder, `.Carmadel-update`, starts with a dot and
// would otherwise go unnoticed. A folder that does not exist gives an empty list too, just like an
// empty one.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(AppUpdaterInstall, InstallsKeepsThePreviousCopyAndRelaunches)
{
    UpdateHarness harness;
    // An empty shape gives a well-signed release of version 1.1.0, one step above the installed
    // 1.0.0.
    const UpdateOffer offer = harness.serve(harness.makeRelease({}));

    EXPECT_EQ(harness.install(offer), std::nullopt);

    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.1.0"));
    // The slot is where the replaced copy is kept. It lies outside the install folder's parent, as
    // the listing below shows only the application there.
    const QString slot = harness.updater->previousSlot();
    EXPECT_EQ(harness.versionAt(slot), QStringLiteral("1.0.0"));
    EXPECT_TRUE(UpdateHarness::diagnosticLog().contains(QStringLiteral("UPDATE_INSTALLED 1.0.0 -> 1.1.0; bản cũ giữ ở ")
                                                        + slot + u'\n'));
    // The listing covers hidden names, so this also proves that the staging folder is gone.
    EXPECT_EQ(entries(QFileInfo(harness.installFolder()).absolutePath()), QStringList{QStringLiteral("Carmadel")});
    EXPECT_EQ(entries(harness.tempFolder()), QStringList()) << "the work folder is removed";

    // The script waits for the old process, then starts the new copy.
    EXPECT_EQ(harness.preparedQuits, 1);
    // The script is a process of its own and runs in real time, so its traces have to be waited
    // for; advancing the virtual clock would not help.
    ASSERT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
    EXPECT_EQ(harness.launches(),
              QStringList{harness.installFolder() + QStringLiteral("/bin/carmadel --after-update")});
    // The agent is not enabled here, so the script asks once and neither stops nor starts the
    // unit.
    EXPECT_EQ(harness.systemctlCalls(),
              QStringList{QStringLiteral("--user -q is-enabled com.carmadel.mac.agent.service")});

    // The quit is put off by 0.4 s of virtual time. The check for 0 before the advance shows that
    // it does not happen within the install itself.
    EXPECT_EQ(harness.quitRequests, 0);
    harness.time.advance(0.4);
    EXPECT_EQ(harness.quitRequests, 1);
    // If the normal quit hangs, the process is ended after 4 s. The second number is the exit
    // code, 0 because no unit has to bring the process back.
    EXPECT_EQ(harness.forcedExit.armed, (QList<std::pair<std::chrono::milliseconds, int>>{{4000ms, 0}}));
}

TEST(AppUpdaterInstall, WithTheAgentEnabledItsUnitRunsTheNewCopy)
{
    UpdateHarness harness;
    harness.setAgentEnabled(true);
    const UpdateOffer offer = harness.serve(harness.makeRelease({}));

    EXPECT_EQ(harness.install(offer), std::nullopt);

    // The fifth line is the last one the script causes, so waiting for it means that the order of
    // all five can be compared.
    ASSERT_TRUE(harness.waitForLines([&] { return harness.systemctlCalls(); }, 5));
    const QStringList calls = harness.systemctlCalls();
    ASSERT_EQ(calls.size(), 5);
    EXPECT_EQ(calls.at(0), QStringLiteral("systemd-run --user --scope --quiet --collect -- /bin/true"))
        << "the user manager is there";
    // Only the start is compared, since the rest of the line is the command that runs the script.
    // It gets a scope of its own, separate from the agent's unit that it stops two calls later.
    EXPECT_TRUE(calls.at(1).startsWith(QStringLiteral("systemd-run --user --scope"))) << calls.at(1).toStdString();
    // The stop comes before the start, so the unit cannot go on running the old copy.
    EXPECT_EQ(calls.mid(2),
              (QStringList{QStringLiteral("--user -q is-enabled com.carmadel.mac.agent.service"),
                           QStringLiteral("--user stop com.carmadel.mac.agent.service"),
                           QStringLiteral("--user start com.carmadel.mac.agent.service")}));
    // Starting the new copy is left to systemd here; a launch by the script as well would give two
    // running copies.
    EXPECT_EQ(harness.launches(), QStringList());
    // With the unit enabled the forced exit carries another code than the 0 of a plain relaunch.
    EXPECT_EQ(harness.forcedExit.armed.value(0).second, 75);
}

// A session without a systemd user manager, where the agent starts from an
// autostart entry.
TEST(AppUpdaterInstall, WithoutAUserManagerTheNewCopyRunsDirectly)
{
    UpdateHarness harness;
    // The agent counts as enabled, so only the missing user manager can be the reason for the
    // direct launch.
    harness.setAgentEnabled(true);
    harness.removeUserManager();

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);

    ASSERT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
    EXPECT_EQ(harness.launches(),
              QStringList{harness.installFolder() + QStringLiteral("/bin/carmadel --after-update")});
    const QString log = UpdateHarness::diagnosticLog();
    // The latest entry is taken, as the log may hold others. What follows it is then known to come
    // after the error, and the next two checks look only at that part.
    const qsizetype error = log.lastIndexOf(QStringLiteral("UPDATE_RELAUNCH_ERROR không có trình quản lý systemd của "
                                                           "người dùng (Failed to connect to bus: No medium found): "
                                                           "tự mở bản mới\n"));
    ASSERT_GE(error, 0) << log.toStdString();
    const QString after = log.mid(error);
    EXPECT_TRUE(after.contains(QStringLiteral("UPDATE_RELAUNCH chờ thoát rồi mở lại ") + harness.installFolder()));
    EXPECT_FALSE(after.contains(QStringLiteral("bằng systemd"))) << "no systemd restart is claimed";
    EXPECT_EQ(harness.forcedExit.armed.value(0).second, 0) << "no unit restarts this process";
}

TEST(AppUpdaterInstall, AUnitThatDoesNotStartLeavesTheScriptToRunTheNewCopy)
{
    UpdateHarness harness;
    harness.setAgentEnabled(true);
    // The unit is still enabled, so the script goes the systemd way first and falls back only when
    // the start fails. A single launch shows that it did so once.
    harness.breakAgentUnit();

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);

    ASSERT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
    EXPECT_EQ(harness.launches(),
              QStringList{harness.installFolder() + QStringLiteral("/bin/carmadel --after-update")});
}

TEST(AppUpdaterInstall, CopyRunningFromTheSlotReplacesTheRegisteredCopyAndKeepsItself)
{
    UpdateHarness harness;
    const QString slot = harness.updater->previousSlot();
    // The running copy in the slot is older than the registered one. Its version, 0.9.0, is found
    // in neither the target nor the release, so the checks can tell all three copies apart.
    harness.makeTree(slot, QStringLiteral("0.9.0"));
    // The registered copy lies in a folder with blanks.
    const QString folder = harness.tempFolder() + QStringLiteral("/../My Apps");
    QDir().mkpath(folder);
    // The folder must exist by now: `canonicalFilePath` gives an empty string for a missing path.
    // It also removes the `..`, so that the path can be compared with the one in the launch line.
    const QString target = QFileInfo(folder).canonicalFilePath() + QStringLiteral("/Carmadel");
    harness.makeTree(target, QStringLiteral("1.0.0"));
    harness.settings.runningCopy = slot;
    // The slot comes first in the list on purpose: the installer has to pass over it and choose
    // the second entry.
    harness.settings.registeredCopies = [&] { return QStringList{slot, target}; };
    // The harness already made an updater from the former settings, so a new one is made from the
    // changed ones.
    harness.createUpdater();

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);

    EXPECT_EQ(harness.versionAt(target), QStringLiteral("1.1.0"));
    // Usually the replaced copy goes into the slot. Here that would overwrite the program that is
    // running, so the old 1.0.0 is given up instead.
    EXPECT_EQ(harness.versionAt(slot), QStringLiteral("0.9.0")) << "the running copy is not emptied out of the slot";
    EXPECT_FALSE(UpdateHarness::diagnosticLog().contains(QStringLiteral("bản cũ giữ ở ") + slot))
        << "no backup is claimed";
    ASSERT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
    EXPECT_EQ(harness.launches(), QStringList{target + QStringLiteral("/bin/carmadel --after-update")});
}

TEST(AppUpdaterInstall, NothingAtTheTargetYetMovesTheNewCopyThereAndLeavesTheSlotEmpty)
{
    UpdateHarness harness;
    const QString target = harness.tempFolder() + QStringLiteral("/../apps/Carmadel");
    // Only the parent folder is made. The target itself stays missing, which is the case under
    // test.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The running copy is in a place that is not registered, so the target can only come from the
    // list below.
    harness.settings.runningCopy = QStringLiteral("/tmp/.mount_Carmad1/usr");
    // `absoluteFilePath` is used because the target does not exist yet and its canonical path
    // would be empty.
    harness.settings.registeredCopies = [&] { return QStringList{QFileInfo(target).absoluteFilePath()}; };
    harness.createUpdater();

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);

    EXPECT_EQ(harness.versionAt(target), QStringLiteral("1.1.0"));
    // With no old copy there is nothing to keep, and the slot is not even created as an empty
    // folder.
    EXPECT_FALSE(QFileInfo::exists(harness.updater->previousSlot()));
    EXPECT_TRUE(harness.waitForLines([&] { return harness.launches(); }, 1));
}

TEST(AppUpdaterInstall, ASharedPrefixIsNeverReplaced)
{
    UpdateHarness harness;
    // Installed with `cmake --install --prefix ~/.local`: the prefix holds other programs.
    QFile::remove(harness.installFolder() + u'/' + SignedFileList::listPath);
    const QString other = harness.installFolder() + QStringLiteral("/bin/other-program");
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(other).open(QIODevice::WriteOnly);

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))),
              QStringLiteral("Couldn't replace the app: ") + harness.installFolder()
                  + QStringLiteral(" is not a Carmadel install folder"));
    // The refusal must come before a swap: moving the prefix away would take the other program
    // with it.
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(entries(QFileInfo(harness.installFolder()).absolutePath()), QStringList{QStringLiteral("Carmadel")});
    EXPECT_TRUE(harness.forcedExit.armed.isEmpty());
}

TEST(AppUpdaterInstall, AFailedBackupStopsBeforeTheCopyIsReplaced)
{
    UpdateHarness harness;
    // Copies into the previous slot fail.
    InterceptingRunner runner(
        harness.tools,
        [slot = harness.updater->previousSlot()](const QString &program,
                                                 const QStringList &arguments) -> std::optional<Platform::ToolResult> {
            // The last argument of `cp` is its destination. Matching it as well lets copies to
            // other places, such as the staging copy, run as usual.
            if (program.endsWith(u"/cp") && arguments.constLast() == slot)
                return Platform::ToolResult{
                    Platform::ToolResult::Status::exited, 1, "cp: No space left on device\n", {}};
            return std::nullopt;
        });
    harness.runner = &runner;
    harness.createUpdater();

    // The failure text is built from the tool's name and its error output, with the line end cut
    // off.
    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))),
              QStringLiteral("Verification step failed (cp): cp: No space left on device"));

    // Going on without a backup would leave the user no way back, so the installed copy stays
    // untouched and no quit is prepared.
    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
    EXPECT_FALSE(UpdateHarness::diagnosticLog().contains(harness.updater->previousSlot()));
    EXPECT_EQ(harness.preparedQuits, 0);
    EXPECT_TRUE(harness.forcedExit.armed.isEmpty());
}

TEST(AppUpdaterInstall, EveryRefusalStopsBeforeAnythingIsReplacedOrRun)
{
    // One foreign key serves all cases. It makes valid signatures, so what must be noticed is
    // whose key it is.
    const SigningKey stranger = SigningKey::generate();
    // These helpers run on the application's folder once it has been signed and before it is
    // packed, so the signature no longer describes what is in the archive.
    const auto addFile = [](const QString &folder) {
        QFile file(folder + QStringLiteral("/bin/extra"));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
    };
    const auto withoutExecutableBit = [](const QString &folder) {
        QFile::setPermissions(folder + QStringLiteral("/bin/carmadel"), QFile::ReadOwner | QFile::WriteOwner);
    };
    // An empty folder adds no file content whose digest could differ, so it is found only if
    // folders are checked by name as well.
    const auto addFolder = [](const QString &folder) { QDir(folder).mkpath(QStringLiteral("share/empty")); };
    // The signature's own folder needs a rule of its own: a file put there must be reported
    // although it lies beside the list.
    const auto addToSignature = [](const QString &folder) {
        QFile::copy(folder + QStringLiteral("/CodeSignature/FileList.json"),
                    folder + QStringLiteral("/CodeSignature/FileList.json.orig"));
    };
    const auto addBeside
        = [](const QString &folder) { QFile(folder + QStringLiteral("/../README")).open(QIODevice::WriteOnly); };
    // The expected failure names `tar`, so the link is turned down while the archive is handled,
    // before the signature of the tree is looked at.
    const auto addLink = [](const QString &folder) {
        QFile::link(QStringLiteral("/etc/passwd"), folder + QStringLiteral("/share/passwd"));
    };
    // The expected text names the stage that must refuse: the download, `tar`, the signature tool,
    // or the comparison of identifier, team and version. The cases with another identifier, team
    // or version are signed with the right key, so a good signature alone is not enough.
    const struct
    {
        const char *name;
        UpdateHarness::TreeShape shape;
        bool strangeKey;
        // Empty for the cases in which the archive itself is wrong and the offer describes it
        // truthfully.
        std::function<void(UpdateOffer &)> changeOffer;
        // A prefix suffices where the tool's further output is not fixed by the case.
        QString expected; // the start of the failure text
    } cases[] = {
        {"signed with another key", {}, true, {}, QStringLiteral("Verification step failed (carmadel-codesign)")},
        {"file added after signing",
         {.afterSigning = addFile},
         false,
         {},
         QStringLiteral("Verification step failed (carmadel-codesign): carmadel-codesign: file added: bin/extra")},
        {"link leaving the tree",
         {.afterSigning = addLink},
         false,
         {},
         QStringLiteral("Verification step failed (tar): unsafe archive member: Carmadel/share/passwd")},
        {"development identifier",
         {.identifier = QStringLiteral("com.carmadel.mac.dev")},
         false,
         {},
         QStringLiteral("The update isn't the Carmadel app.")},
        {"other team",
         {.team = QStringLiteral("OTHERTEAM1")},
         false,
         {},
         QStringLiteral("The update isn't signed by the right publisher.")},
        {"executable bit lost after signing",
         {.afterSigning = withoutExecutableBit},
         false,
         {},
         QStringLiteral("Verification step failed (carmadel-codesign): carmadel-codesign: mode changed: bin/carmadel")},
        {"empty folder added after signing",
         {.afterSigning = addFolder},
         false,
         {},
         QStringLiteral("Verification step failed (carmadel-codesign): carmadel-codesign: folder added: share/empty")},
        {"file added beside the signature",
         {.afterSigning = addToSignature},
         false,
         {},
         QStringLiteral("Verification step failed (carmadel-codesign): carmadel-codesign: not part of the signature: "
                        "CodeSignature/FileList.json.orig")},
        {"unreadable folders",
         {.repackOptions = {QStringLiteral("--mode=a-r")}},
         false,
         {},
         QStringLiteral("Verification step failed (carmadel-codesign)")},
        {"member beside the application's folder",
         {.afterSigning = addBeside},
         false,
         {},
         QStringLiteral("Verification step failed (tar): unsafe archive member: README")},
        {"version differs from the offer",
         {.version = QStringLiteral("1.1.1")},
         false,
         {},
         QStringLiteral("The package version doesn't match the update info.")},
        {"more bytes than offered",
         {},
         false,
         [](UpdateOffer &offer) { offer.size -= 1; },
         QStringLiteral("Download size doesn't match; not installing.")},
        {"fewer bytes than offered",
         {},
         false,
         [](UpdateOffer &offer) { offer.size += 1; },
         QStringLiteral("Download size doesn't match; not installing.")},
        {"other digest",
         {},
         false,
         [](UpdateOffer &offer) { offer.sha256 = QString(64, u'0'); },
         QStringLiteral("Download checksum (SHA-256) doesn't match; not installing.")},
        {"digest in upper case",
         {},
         false,
         [](UpdateOffer &offer) { offer.sha256 = offer.sha256.toUpper(); },
         QStringLiteral("Download checksum (SHA-256) doesn't match; not installing.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateHarness harness;
        // A null key stands for the harness's own one.
        UpdateOffer offer = harness.serve(harness.makeRelease(c.shape, c.strangeKey ? &stranger : nullptr));
        // The offer is changed after the archive is served, so the bytes sent stay the same and
        // only the promise differs. The upper-case digest names the same hash and is refused all
        // the same, as the comparison is exact.
        if (c.changeOffer)
            c.changeOffer(offer);

        const std::optional<QString> failure = harness.install(offer);

        // A fatal check, because the next line reads the text inside the optional.
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->startsWith(c.expected)) << failure->toStdString();
        EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
        EXPECT_EQ(entries(QFileInfo(harness.installFolder()).absolutePath()), QStringList{QStringLiteral("Carmadel")});
        // A missing slot shows that the refusal came even before the backup, which is made ahead
        // of the replacement.
        EXPECT_FALSE(QFileInfo::exists(harness.updater->previousSlot()));
        EXPECT_EQ(entries(harness.tempFolder()), QStringList()) << "the work folder is removed";
        EXPECT_EQ(harness.preparedQuits, 0);
        EXPECT_TRUE(harness.forcedExit.armed.isEmpty());
    }
}

// Two installs into one copy, each with its own data folder (another HOME or
// XDG_DATA_HOME, another account): while one stages and swaps, the other is
// refused, and an older version never replaces a newer one.
TEST(AppUpdaterInstall, InstallsIntoOneCopyFromTwoDataFoldersTakeTurnsAndKeepTheNewest)
{
    Platform::FakePaths otherData;
    UpdateHarness harness;
    const UpdateOffer newer
        = harness.serve(harness.makeRelease({.version = QStringLiteral("1.2.0")}), QStringLiteral("1.2.0"));
    // This one is version 1.1.0: newer than the installed 1.0.0 but older than the 1.2.0 that is
    // installed meanwhile. It is refused for a different reason before and after that change.
    const UpdateOffer older = harness.serve(harness.makeRelease({}));
    // The second updater shares the settings, and so the target, but has its own data paths. It
    // gets `harness.tools` and not the intercepting runner, so its own copies cannot trigger the
    // hook again.
    AppUpdater other(harness.settings,
                     AppUpdater::Services{harness.tools, harness.time, harness.agent, otherData, *harness.network,
                                          harness.prompter, harness.forcedExit});
    // Turns the exception into a value, so that both refusals can be compared as text. The offer
    // is taken by value: the coroutine can be suspended, and a reference might not outlive the
    // caller's object.
    const auto outcome = [](AppUpdater &updater, UpdateOffer offer) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await updater.install(offer);
        } catch (const UpdateFailure &failure) {
            co_return QString(failure.message);
        }
        co_return std::nullopt;
    };
    // The other install runs to its end while the first copies its staging copy.
    const QString staging
        = QFileInfo(harness.installFolder()).absolutePath() + QStringLiteral("/.Carmadel-update/Carmadel");
    // Two layers with different meanings: an empty outer one says that the hook has not run, an
    // empty inner one that the other install succeeded, and a text that it was refused.
    std::optional<std::optional<QString>> meanwhile;
    InterceptingRunner runner(harness.tools, [&](const QString &program, const QStringList &arguments) {
        // `waitFor` does not return until the other install has ended, so the first one is held
        // just before its staging copy. The test on `meanwhile` limits this to the first matching
        // call.
        if (!meanwhile && program.endsWith(u"/cp") && arguments.constLast() == staging)
            meanwhile = QCoro::waitFor(outcome(other, older));
        // An empty result lets the real `cp` run, so the first install goes on as if nothing had
        // happened.
        return std::optional<Platform::ToolResult>();
    });
    harness.runner = &runner;
    harness.createUpdater();

    EXPECT_EQ(harness.install(newer), std::nullopt);

    // At that moment 1.0.0 was still installed, so the version could not be the reason: the first
    // install holds the target.
    EXPECT_EQ(meanwhile, QStringLiteral("Couldn't replace the app: another update is being installed"));
    // Nothing is running any more, and now 1.1.0 fails against the installed 1.2.0.
    EXPECT_EQ(QCoro::waitFor(outcome(other, older)),
              QStringLiteral("Couldn't replace the app: version 1.2.0 is already installed"));
    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.2.0"));
    // The tool is run on the result from outside, so the tree is judged by its files and not by
    // what the updater reports. The merged channels put its error output into the failure message.
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(
        QStringLiteral(CARMADEL_CODESIGN_TOOL),
        {QStringLiteral("--verify"), QStringLiteral("--key"), harness.key.publicKeyBase64(), harness.installFolder()});
    ASSERT_TRUE(check.waitForFinished(30'000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    EXPECT_EQ(entries(QFileInfo(harness.installFolder()).absolutePath()), QStringList{QStringLiteral("Carmadel")});
    EXPECT_EQ(entries(harness.tempFolder()), QStringList());
}

// An archive whose top folder only its packer may open still installs a copy
// every account can start: the install folder's own mode is the installer's.
TEST(AppUpdaterInstall, TheInstallFolderOpensForEveryAccountWhateverTheArchiveSays)
{
    UpdateHarness harness;
    // This gives mode 0700. The mode of the top folder is not what the signature check refuses, or
    // the install below would fail.
    const auto ownerOnly = [](const QString &folder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({.afterSigning = ownerOnly}))), std::nullopt);

    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.1.0"));
    // The owner, group and others bits, without what this process may do.
    const QFile::Permissions mode
        = QFileInfo(harness.installFolder()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // In octal this is 0555: everybody may list and enter the folder, and nobody may write to it,
    // the owner included.
    EXPECT_EQ(mode,
              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                  | QFile::ExeOther);
}

// Folders made in a set-group-ID folder inherit the bit; the installed copy
// keeps the signed modes all the same.
TEST(AppUpdaterInstall, AFolderThatPassesOnItsGroupInstallsTheSignedModes)
{
    UpdateHarness harness;
    const QString folder = QFileInfo(harness.installFolder()).absolutePath();
    // 02775 is the set-group-ID bit with rwxrwxr-x. On Linux a folder made inside takes over both
    // the group and the bit, so the staging copy starts out with it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 02775), 0);

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);

    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.1.0"));
    // `stat` is called directly because `QFile::Permissions` has no flag for the set-group-ID bit.
    struct stat bin;
    ASSERT_EQ(::stat(QFile::encodeName(harness.installFolder() + QStringLiteral("/bin")).constData(), &bin), 0);
    // The mask 07777 keeps the special bits, so an inherited one would show as 02555 and fail the
    // comparison.
    EXPECT_EQ(bin.st_mode & 07777, 0555u);
}

// A disk that fills up while the staging copy is written leaves no part of it.
TEST(AppUpdaterInstall, AFailedStagingCopyLeavesNothingBesideTheTarget)
{
    UpdateHarness harness;
    // The installer names its staging folder after the application and puts it beside the target,
    // which puts the copy on the same file system as a rule.
    const QString staging
        = QFileInfo(harness.installFolder()).absolutePath() + QStringLiteral("/.Carmadel-update/Carmadel");
    InterceptingRunner runner(
        harness.tools,
        [&](const QString &program, const QStringList &arguments) -> std::optional<Platform::ToolResult> {
            // Both the program and the destination have to match, so the backup copy and other
            // tools run for real.
            if (!program.endsWith(u"/cp") || arguments.constLast() != staging)
                return std::nullopt;
            // Half the tree is written, read-only as the copy makes it, then the disk is full.
            QDir().mkpath(staging + QStringLiteral("/bin"));
            QFile(staging + QStringLiteral("/bin/carmadel")).open(QIODevice::WriteOnly);
            // Entries of a read-only folder cannot be deleted by a normal account until the folder
            // is made writable again, so the clean-up has to do more than a plain delete.
            UpdateFiles::makeReadOnly(staging);
            return Platform::ToolResult{Platform::ToolResult::Status::exited,
                                        1,
                                        "cp: error writing 'bin/carmadel': No space left on device\n",
                                        {}};
        });
    harness.runner = &runner;
    harness.createUpdater();

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))),
              QStringLiteral("Verification step failed (cp): cp: error writing 'bin/carmadel': No space left on "
                             "device"));

    // The staging folder itself must go too, not just the half-written copy in it.
    EXPECT_EQ(entries(QFileInfo(harness.installFolder()).absolutePath()), QStringList{QStringLiteral("Carmadel")});
    EXPECT_EQ(entries(harness.tempFolder()), QStringList());
    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
}

// A copy installed with `cmake --install --prefix P` lies beside folders of
// the user's, some named like the updater's: only those the updater marked as
// its own go, at the next start or install, and the log names each; a work
// folder that a running update holds stays.
TEST(AppUpdaterInstall, OnlyLeftoversTheUpdaterMadeAreRemoved)
{
    const struct
    {
        const char *name;
        bool byInstall;
    } cases[] = {{"at start", false}, {"by an install", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UpdateHarness harness;
        const QString folder = QFileInfo(harness.installFolder()).absolutePath();
        // The file stands for contents that must not be lost. The mark is the sole difference
        // between a leftover and a folder of the user's.
        const auto makeFolder = [](const QString &path, bool ours) {
            QDir().mkpath(path);
            QFile(path + QStringLiteral("/file")).open(QIODevice::WriteOnly);
            if (ours)
                UpdateFiles::markAsOurs(path);
            return path;
        };
        // The four names look alike in pairs: a name that fits the updater's pattern must not be
        // enough to have a folder deleted.
        const QString usersPrevious = makeFolder(harness.installFolder() + QStringLiteral(".previous"), false);
        const QString staleStaging = makeFolder(folder + QStringLiteral("/.Carmadel-update"), true);
        const QString usersWork = makeFolder(harness.tempFolder() + QStringLiteral("/carmadel-update-mine"), false);
        const QString staleWork = makeFolder(harness.tempFolder() + QStringLiteral("/carmadel-update-1"), true);
        // Read-only, as a killed install leaves the extracted tree.
        makeFolder(staleWork + QStringLiteral("/mnt/Carmadel/bin"), false);
        // This has to follow the calls that fill the folder, as a normal account could not create
        // anything in it afterwards.
        UpdateFiles::makeReadOnly(staleWork);
        const QString staleVerify = makeFolder(harness.tempFolder() + QStringLiteral("/verify-2"), true);
        // It has the same prefix as the stale `verify-2` and lives until the end of this round.
        // What saves it is that it is held, not how it is named.
        const UpdateFiles::WorkFolder running(QStringLiteral("verify-"));
        // Taken after the set-up, so that only lines written by the clean-up are searched.
        const QString logBefore = UpdateHarness::diagnosticLog();

        if (c.byInstall)
            EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);
        else
            harness.updater->finishInterruptedInstall();

        for (const QString &kept : {usersPrevious, usersWork})
            EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/file"))) << kept.toStdString();
        EXPECT_TRUE(QFileInfo::exists(running.path()));
        const QString log = UpdateHarness::diagnosticLog().mid(logBefore.size());
        for (const QString &gone : {staleStaging, staleWork, staleVerify}) {
            EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
            // The comma closes the path. Without it, a line about `carmadel-update-10` would also
            // count for `carmadel-update-1`.
            EXPECT_TRUE(log.contains(QStringLiteral("UPDATE_LEFTOVER_REMOVED đã xoá ") + gone + u','))
                << gone.toStdString();
        }
        EXPECT_FALSE(log.contains(usersPrevious));
        EXPECT_EQ(harness.versionAt(harness.installFolder()),
                  c.byInstall ? QStringLiteral("1.1.0") : QStringLiteral("1.0.0"));
    }
}

// A folder of the user's where the updater stages its copy is in the way:
// the install stops and leaves it as it is.
TEST(AppUpdaterInstall, AStagingNameTheUserTookStopsTheInstall)
{
    UpdateHarness harness;
    const QString staging = QFileInfo(harness.installFolder()).absolutePath() + QStringLiteral("/.Carmadel-update");
    // The folder is not marked with `markAsOurs`, which is what makes it the user's.
    QDir().mkpath(staging);
    QFile(staging + QStringLiteral("/file")).open(QIODevice::WriteOnly);

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))),
              QStringLiteral("Couldn't replace the app: ") + staging + QStringLiteral(" is in the way"));
    // The folder is neither emptied nor used along with its contents, and the failure text names
    // it so that the user can move it.
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/file")));
    EXPECT_EQ(harness.versionAt(harness.installFolder()), QStringLiteral("1.0.0"));
}

// A root process writes into read-only folders and moves them at will: the
// tests of this suite show what a normal account meets, so under root they
// run in a copy of this executable as another account (below).
constexpr uid_t normalAccount = 65534;

bool runningAsRoot()
{
    // The effective ID is the one the kernel goes by when it checks access to files.
    return ::geteuid() == 0;
}

TEST(AppUpdaterInstall, TheInstallTestsRunAsANormalAccount)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "this account is a normal one: the tests run as it";
    // The child has to write here, but a folder made by root is closed to it, hence the change of
    // owner. The folder is deleted when the test ends, along with what the child left.
    QTemporaryDir home;
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), normalAccount, normalAccount), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These would lead the child to the folders and the session bus of the account that started
    // the tests. Without them, paths are derived from HOME, which is set next.
    for (const char *variable : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                 "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("HOME"), home.path());
    // Temporary folders move into the same place, so that they belong to the child and disappear
    // with it.
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child between fork and exec. The order matters: once the user ID is given up,
    // the process may no longer change its groups. If a step fails, the child leaves at once, so
    // the tests cannot run with root's rights by mistake.
    run.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(normalAccount, normalAccount, normalAccount) != 0
            || ::setresuid(normalAccount, normalAccount, normalAccount) != 0)
            ::_exit(125);
    });
    // The filter names the second suite only. This test belongs to the first, so the child does
    // not start itself again.
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AppUpdaterInstallAsUser.*")});
    ASSERT_TRUE(run.waitForFinished(600'000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // A skipped test does not change the exit code, so a child that still ran as root would look
    // like a success without this check.
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ]"))) << output.toStdString();
}

// Reports the reason as a failure of the calling test and gives false, so that a loop can go on
// with its next round. The lambda is a coroutine that captures by reference; this holds because
// `waitFor` finishes it within the same statement.
bool isVerified(const UpdateTools &tools, const QString &folder, const QString &version)
{
    return QCoro::waitFor([&]() -> QCoro::Task<bool> {
        try {
            co_await tools.verifyApp(folder, version);
        } catch (const UpdateFailure &failure) {
            ADD_FAILURE() << failure.message.toStdString();
            co_return false;
        }
        co_return true;
    }());
}

TEST(AppUpdaterInstallAsUser, ASignedReleaseInstallsOverAReadOnlyCopy)
{
    if (runningAsRoot())
        GTEST_SKIP() << "runs as a normal account in AppUpdaterInstall.TheInstallTestsRunAsANormalAccount";
    UpdateHarness harness;
    // The harness's own tree is writable. This brings it into the state in which an installer
    // leaves a copy, so the replacement has to cope with folders it may not write to.
    UpdateFiles::makeReadOnly(harness.installFolder());

    EXPECT_EQ(harness.install(harness.serve(harness.makeRelease({}))), std::nullopt);

    // The whole tree is checked against its signature, not just the version, as a mix of old and
    // new files could still report 1.1.0.
    EXPECT_TRUE(
        isVerified(UpdateTools(harness.tools, harness.settings), harness.installFolder(), QStringLiteral("1.1.0")));
    // Neither the owner nor others may write to the folder after the install.
    EXPECT_EQ(QFileInfo(harness.installFolder()).permissions() & (QFile::WriteOwner | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(entries(QFileInfo(harness.installFolder()).absolutePath()), QStringList{QStringLiteral("Carmadel")});
    EXPECT_TRUE(UpdateHarness::diagnosticLog().contains(QStringLiteral("UPDATE_INSTALLED 1.0.0 -> 1.1.0")));
}

// The new copy swaps places with the old one, or where the file system cannot
// exchange two folders, replaces it in place: over a signed read-only copy
// with a folder the new release drops (files in it) and a folder where the
// new one has a file. A kill after any step leaves a program at the install
// path that starts, whose folders every account may read, and the next start
// leaves exactly one signed copy, whole: the new one once it was swapped in
// or its replacement begun, and nothing beside it.
TEST(AppUpdaterInstallAsUser, AReplacementKilledAtAnyStepLeavesAWholeSignedCopy)
{
    if (runningAsRoot())
        GTEST_SKIP() << "runs as a normal account in AppUpdaterInstall.TheInstallTestsRunAsANormalAccount";
    UpdateHarness harness;
    const QString target = harness.installFolder();
    const QString folder = QFileInfo(target).absolutePath();
    const UpdateTools tools(harness.tools, harness.settings);
    // Both releases are packed once and unpacked anew for each round, which saves signing them
    // again at every step.
    const UpdateHarness::Release newer = harness.makeRelease({});
    const UpdateHarness::Release older
        = harness.makeRelease({.version = QStringLiteral("1.0.0"), .beforeSigning = [](const QString &tree) {
                                   // Files at two depths mean that the folder has to be emptied
                                   // from the inside before it can be removed.
                                   const QString dropped = tree + QStringLiteral("/share/old-only");
                                   QDir().mkpath(dropped + QStringLiteral("/deeper"));
                                   for (const char *name : {"/a", "/deeper/b"})
                                       QFile(dropped + QLatin1StringView(name)).open(QIODevice::WriteOnly);
                                   // The new release has a file of this name, so the old folder
                                   // with its contents must be out of the way before the file can
                                   // take its place.
                                   const QString readme = tree + QStringLiteral("/share/readme.txt");
                                   QFile::remove(readme);
                                   QDir().mkpath(readme + QStringLiteral("/inside"));
                               }});
    // A type of its own, so that the catch below takes only the simulated kill and lets real
    // errors through to the test.
    struct Killed
    {};
    // Reading needs both bits: one to list a folder, one to enter it. Links are left out, since
    // their targets are not part of the tree.
    const auto everyFolderIsReadable = [&] {
        QDirIterator it(target, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info = it.nextFileInfo();
            if ((info.permissions() & (QFile::ReadOther | QFile::ExeOther)) != (QFile::ReadOther | QFile::ExeOther))
                return false;
        }
        return true;
    };
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "in place");
        // One replacement from a fresh old copy, stopped after `killAt` steps
        // (never when 0); gives the number of steps it took.
        const auto replace = [&](int killAt) {
            // The former round leaves a read-only tree, and starting from the same old copy makes
            // the step numbers comparable between rounds.
            UpdateFiles::removeTree(target);
            // Read-only, as the installer leaves every copy it installs or stages.
            UpdateHarness::unpack(older, folder);
            UpdateFiles::makeReadOnly(target);
            int steps = 0;
            StagingFolder staging(target);
            // The archive has `Carmadel` as its top folder, so it is unpacked into the parent of
            // the copy's path.
            UpdateHarness::unpack(newer, QFileInfo(staging.copy()).absolutePath());
            UpdateFiles::makeReadOnly(staging.copy());
            // The hook counts the steps and throws at the chosen one. Counting starts at 1, so
            // with `killAt` 0 the condition is not met and the replacement runs to its end.
            const SwapOptions options{exchange, [&] {
                                          if (++steps == killAt)
                                              throw Killed{};
                                      }};
            try {
                // Checked only in a full run; after a throw there is no result to compare.
                EXPECT_EQ(staging.swapIn(options), std::nullopt);
            } catch (const Killed &) {
            }
            return steps;
        };

        // A full run first, to learn how many steps there are. The loop below then stops at each
        // of them in turn.
        const int steps = replace(0);
        // Guards the loop: if the hook were hardly called, few kills would be tried and the test
        // would pass without showing much. Replacing in place goes file by file and so has to take
        // more steps than an exchange.
        ASSERT_GT(steps, exchange ? 2 : 10);
        EXPECT_TRUE(isVerified(tools, target, QStringLiteral("1.1.0")));
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("Carmadel")});

        for (int killAt = 1; killAt <= steps; ++killAt) {
            SCOPED_TRACE(killAt);
            replace(killAt);
            const qsizetype launches = harness.launches().size();
            // The program is started before anything is repaired, so the tree must be usable just
            // as the kill left it. The launch count shows that this copy really ran.
            EXPECT_EQ(QProcess::execute(target + QStringLiteral("/bin/carmadel"), {QStringLiteral("--after-kill")}), 0);
            EXPECT_EQ(harness.launches().size(), launches + 1);
            EXPECT_TRUE(everyFolderIsReadable());

            // Stands for the next start, which has to finish or undo what the kill left.
            harness.updater->finishInterruptedInstall();

            const QString version = harness.versionAt(target);
            // With an exchange, a kill before the swap leaves the old copy whole, and 1.0.0 is
            // right. In place, old files may already be gone at the first step, so the only way
            // out is forward to 1.1.0.
            EXPECT_TRUE(version == u"1.1.0" || (exchange && version == u"1.0.0")) << version.toStdString();
            // Checked against the version found, so that whichever copy remains must be complete
            // and not a mixture.
            EXPECT_TRUE(isVerified(tools, target, version));
            EXPECT_EQ(entries(folder), QStringList{QStringLiteral("Carmadel")});
        }
    }
}

// An in-place replacement that another account began and a kill cut short is
// that account's to finish; this one names it and leaves it.
TEST(AppUpdaterInstall, AnotherAccountsUnfinishedReplacementIsLogged)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "only root can make a folder of another account";
    UpdateHarness harness;
    const QString staging = QFileInfo(harness.installFolder()).absolutePath() + QStringLiteral("/.Carmadel-update");
    QDir().mkpath(staging);
    // The mark makes this a folder of an updater, so what keeps it from being removed is its owner
    // alone.
    UpdateFiles::markAsOurs(staging);
    // This file is what stands for a replacement that was begun in place and not finished.
    QFile(staging + QStringLiteral("/replacing")).open(QIODevice::WriteOnly);
    // The empty string adds the folder itself: joined to the staging path it gives just that path
    // with a slash at the end. The list is taken after both files were made, so the mark changes
    // owner as well.
    const QStringList owned = entries(staging) << QString();
    for (const QString &path : owned)
        ASSERT_EQ(::chown(QFile::encodeName(staging + u'/' + path).constData(), normalAccount, normalAccount), 0);
    const QString logBefore = UpdateHarness::diagnosticLog();

    harness.updater->finishInterruptedInstall();

    EXPECT_TRUE(UpdateHarness::diagnosticLog()
                    .mid(logBefore.size())
                    .contains(QStringLiteral("UPDATE_UNFINISHED ") + harness.installFolder()
                              + QStringLiteral(" chưa thay xong")));
    // The owner's next start needs this file to know that there is something to finish.
    EXPECT_TRUE(QFileInfo::exists(staging + QStringLiteral("/replacing")));
}

TEST(AppUpdaterInstall, DownloadFailuresAreReported)
{
    UpdateHarness harness;
    UpdateOffer offer = harness.serve(harness.makeRelease({}));
    // Takes the place of the reply that `serve` had set up for the same path, so the offer stays
    // valid and only the download fails.
    harness.service.reply("GET", offer.url.path(), FakeReply::raw(404, "missing"));
    EXPECT_EQ(harness.install(offer), QStringLiteral("Couldn't download the update."));
    EXPECT_EQ(entries(harness.tempFolder()), QStringList());
}

TEST(AppUpdaterInstall, ArchiveWithAbsoluteOrParentNamesIsRefused)
{
    UpdateHarness harness;
    // Members named from the root or climbing out of the folder.
    const QString outside = harness.tempFolder() + QStringLiteral("/../outside.txt");
    QFile(outside).open(QIODevice::WriteOnly);
    const QString archive = harness.tempFolder() + QStringLiteral("/../evil.tar.xz");
    // The first case keeps the leading slash through `P`. In the second, `tar` would name the
    // folder `./`, and the transformation puts `../` in front, which gives `.././`;
    // `--absolute-names` keeps it from being stripped.
    const struct
    {
        QStringList create;
        // The first member, as the archive names it.
        QString member;
    } cases[] = {
        {{QStringLiteral("-cJPf"), archive, QFileInfo(outside).absoluteFilePath()},
         QFileInfo(outside).absoluteFilePath()},
        {{QStringLiteral("-cJf"), archive, QStringLiteral("-C"), harness.tempFolder(),
          QStringLiteral("--transform=s,^,../,"), QStringLiteral("--absolute-names"), QStringLiteral(".")},
         QStringLiteral(".././")},
    };
    for (const auto &[create, member] : cases) {
        QFile::remove(archive);
        ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), create), 0);
        QFile file(archive);
        file.open(QIODevice::ReadOnly);
        // Size and digest are left blank here and filled in from the bytes just below. The
        // download checks then pass, and the names of the members are what stops the install.
        UpdateHarness::Release evil{archive, file.readAll(), 0, {}};
        evil.size = evil.bytes.size();
        evil.sha256 = Sha256::hexOf(evil.bytes);

        const std::optional<QString> failure = harness.install(harness.serve(evil));

        // As in the table of refusals, the text may only be read once it is known to be there.
        ASSERT_TRUE(failure);
        // The member, never one of tar's warnings ("Removing leading '/'…").
        EXPECT_EQ(failure->toStdString(),
                  (QStringLiteral("Verification step failed (tar): unsafe archive member: ") + member).toStdString());
        // Refused before unpacking, so no member is left behind in the work folder either.
        EXPECT_EQ(entries(harness.tempFolder()), QStringList());
    }
}

} // namespace

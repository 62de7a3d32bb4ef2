/*
 * Signs a small app folder with one command line tool, checks it with another and compares exit
 * codes and exact messages. The fixture writes the tree and signs it before each test; a test then
 * changes the tree and runs the checker, which gets the public half of the fixture's key. Both
 * tools run as child processes with reduced rights, so the results are the same for root and for
 * an ordinary user.
 */
#include "update/signingkey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

struct ToolRun
{
    int status = -1;
    QString output;
};

// Runs the tool without root's power to read any folder, so that permissions
// hold as they do for a user, and with at most `openFiles` descriptors.
ToolRun runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory = {},
                rlim_t openFiles = RLIM_INFINITY)
{
    QProcess process;
    // Runs in the child between fork and exec, so the limits reach the tool and not the test
    // process; only plain system calls belong here. Capabilities dropped from the bounding set are
    // not regained by root at exec. For an ordinary user the calls fail, which changes nothing,
    // since such a user doesn't hold them.
    process.setChildProcessModifier([openFiles] {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        if (openFiles != RLIM_INFINITY) {
            // Lowers the soft and the hard limit together, so that a process without privileges
            // can't raise its own limit again.
            const rlimit limit{openFiles, openFiles};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    // Errors and normal output arrive as one text, which the tests compare whole.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    process.waitForFinished(30'000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Creates missing parent folders and replaces old content. With no permissions given, an existing
// file keeps its mode, so rewriting the program in the "modified" case changes its bytes alone and
// isn't reported as a mode change.
void write(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    if (permissions)
        file.setPermissions(permissions);
}

// Mode 0755.
constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

class CodesignToolTest : public ::testing::Test
{
protected:
    // The private key lies beside the tree, not in it, so it isn't among the signed files.
    void SetUp() override
    {
        write(dir.filePath(QStringLiteral("key.pem")), key.privateKeyPem());
        write(tree + QStringLiteral("/bin/carmadel"), "#!/bin/sh\n", executable);
        write(tree + QStringLiteral("/share/carmadel/bundle.json"), "{}");
        sign();
    }
    // Can be called again after files were added, which makes them part of the signature. A failed
    // assertion leaves only this method; the caller goes on.
    void sign() const
    {
        const ToolRun signing = runTool(QStringLiteral(CARMADEL_SIGN_TOOL),
                                        {QStringLiteral("--key"), dir.filePath(QStringLiteral("key.pem")),
                                         QStringLiteral("--identifier"), QStringLiteral("com.carmadel.mac"),
                                         QStringLiteral("--team"), QStringLiteral("TEAMTEST01"), tree});
        ASSERT_EQ(signing.status, 0) << signing.output.toStdString();
    }
    ToolRun codesign(const QString &mode, const QString &folder, const QString &workingDirectory = {},
                     rlim_t openFiles = RLIM_INFINITY) const
    {
        return runTool(QStringLiteral(CARMADEL_CODESIGN_TOOL),
                       {mode, QStringLiteral("--key"), key.publicKeyBase64(), folder}, workingDirectory, openFiles);
    }

    // Must stay above `tree`, which is initialised from it.
    QTemporaryDir dir;
    QString tree = dir.filePath(QStringLiteral("Carmadel"));
    SigningKey key = SigningKey::generate();
};

TEST_F(CodesignToolTest, SignedFolderVerifiesAndShowsItsDetails)
{
    EXPECT_EQ(codesign(QStringLiteral("--verify"), tree).status, 0);
    EXPECT_EQ(codesign(QStringLiteral("--verify"), QStringLiteral("Carmadel"), dir.path()).status, 0)
        << "a relative folder";
    const ToolRun details = codesign(QStringLiteral("--display"), tree);
    EXPECT_EQ(details.status, 0);
    EXPECT_EQ(details.output, QStringLiteral("Identifier=com.carmadel.mac\nTeamIdentifier=TEAMTEST01\n"));
}

TEST_F(CodesignToolTest, AnyChangeAfterSigningFails)
{
    // Each change is made to a freshly signed tree. The expected line leaves out the tool's own
    // prefix, and as the output is compared whole, one change must give exactly one message.
    const struct
    {
        const char *name;
        std::function<void()> change;
        QString line;
    } cases[] = {
        {"modified", [&] { write(tree + QStringLiteral("/bin/carmadel"), "#!/bin/sh\nrm -rf ~\n"); },
         QStringLiteral("file modified: bin/carmadel")},
        {"added", [&] { write(tree + QStringLiteral("/bin/helper"), "x"); }, QStringLiteral("file added: bin/helper")},
        {"missing", [&] { QFile::remove(tree + QStringLiteral("/share/carmadel/bundle.json")); },
         QStringLiteral("file missing: share/carmadel/bundle.json")},
        {"link", [&] { QFile::link(QStringLiteral("/etc"), tree + QStringLiteral("/etc")); },
         QStringLiteral("a link is not allowed: etc")},
        {"empty folder added", [&] { QDir(tree).mkpath(QStringLiteral("share/empty")); },
         QStringLiteral("folder added: share/empty")},
        {"executable bit lost",
         [&] { QFile::setPermissions(tree + QStringLiteral("/bin/carmadel"), QFile::ReadOwner | QFile::WriteOwner); },
         QStringLiteral("mode changed: bin/carmadel")},
        {"folder mode changed",
         [&] { QFile::setPermissions(tree + QStringLiteral("/share"), QFile::ReadOwner | QFile::ExeOwner); },
         QStringLiteral("mode changed: share")},
        {"unreadable folder", [&] { QFile::setPermissions(tree + QStringLiteral("/share/carmadel"), {}); },
         QStringLiteral("cannot read folder share/carmadel: Permission denied")},
        {"file beside the signature", [&] { write(tree + QStringLiteral("/CodeSignature/Extra.json"), "{}"); },
         QStringLiteral("not part of the signature: CodeSignature/Extra.json")},
        {"folder in the signature folder", [&] { QDir(tree).mkpath(QStringLiteral("CodeSignature/more")); },
         QStringLiteral("not part of the signature: CodeSignature/more")},
        {"list changed",
         [&] {
             // One space leaves the JSON's meaning as it was, so this case shows that the
             // signature covers the bytes of the list and not its parsed content.
             QFile list(tree + QStringLiteral("/CodeSignature/FileList.json"));
             list.open(QIODevice::Append);
             list.write(" ");
         },
         QStringLiteral("the file list's signature is not valid")},
        {"not signed", [&] { QDir(tree + QStringLiteral("/CodeSignature")).removeRecursively(); },
         QStringLiteral("code object is not signed at all")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called this once, so the first round writes over that tree;
        // later rounds build it from nothing.
        SetUp();
        c.change();
        const ToolRun run = codesign(QStringLiteral("--verify"), tree);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, QStringLiteral("carmadel-codesign: ") + c.line + u'\n');
        // Folders left without read or write permission would stop the removal and leak into the
        // next case. The capital X gives execute permission to folders, but to files only if they
        // have it already. Neither this command nor the removal follows the link to /etc.
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwX"), tree});
        QDir(tree).removeRecursively();
    }
}

// A Debian session allows 1024 open files; the tree is far deeper than the
// limit the checker runs with here.
TEST_F(CodesignToolTest, DeepTreeVerifiesUnderALowOpenFileLimitAndAnUnsignedFileDeepDownFails)
{
    // 300 folders deep with 64 descriptors allowed: a checker that kept one open for each level
    // would run out long before the last file.
    const QString deep = QStringLiteral("d/").repeated(300) + QStringLiteral("last.txt");
    write(tree + u'/' + deep, "signed");
    // The signature from SetUp() doesn't list the new file or its folders.
    sign();
    const ToolRun signedRun = codesign(QStringLiteral("--verify"), tree, {}, 64);
    EXPECT_EQ(signedRun.status, 0) << signedRun.output.toStdString();

    // Put in the same folder as the signed file, so the one difference is a file and no added
    // folder is reported.
    const QString unsignedFile = QFileInfo(deep).path() + QStringLiteral("/unsigned");
    write(tree + u'/' + unsignedFile, "x");
    const ToolRun run = codesign(QStringLiteral("--verify"), tree, {}, 64);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, QStringLiteral("carmadel-codesign: file added: ") + unsignedFile + u'\n');
}

} // namespace

#include "update/signingkey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    int status = -1;
    QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    process.waitForFinished(30'000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

class CodesignToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        write(dir.filePath(QStringLiteral("key.pem")), key.privateKeyPem());
        write(tree + QStringLiteral("/bin/carmadel"), "#!/bin/sh\n");
        write(tree + QStringLiteral("/share/carmadel/bundle.json"), "{}");
        const ToolRun signing = runTool(QStringLiteral(CARMADEL_SIGN_TOOL),
                                        {QStringLiteral("--key"), dir.filePath(QStringLiteral("key.pem")),
                                         QStringLiteral("--identifier"), QStringLiteral("com.carmadel.mac"),
                                         QStringLiteral("--team"), QStringLiteral("TEAMTEST01"), tree});
        ASSERT_EQ(signing.status, 0) << signing.output.toStdString();
    }
    ToolRun codesign(const QString &mode, const QString &folder, const QString &workingDirectory = {}) const
    {
        return runTool(QStringLiteral(CARMADEL_CODESIGN_TOOL),
                       {mode, QStringLiteral("--key"), key.publicKeyBase64(), folder}, workingDirectory);
    }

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
        {"list changed",
         [&] {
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
        SetUp();
        c.change();
        const ToolRun run = codesign(QStringLiteral("--verify"), tree);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, QStringLiteral("carmadel-codesign: ") + c.line + u'\n');
        QDir(tree).removeRecursively();
    }
}

} // namespace

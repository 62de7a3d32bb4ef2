// The marker file of an install folder (share/carmadel/bundle.json), which
// names the version it holds, as the updater reads it when it checks a
// release it unpacked: after the signature check (here a stand-in that
// passes), the folder holds the version expected only when its marker says
// exactly that version.
#include "fuzzsupport.h"

#include "Update/updatefailure.h"
#include "Update/updatetools.h"

#include "Platform/fake/faketoolrunner.h"
#include "update/updateinstalltarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

const QString team = QStringLiteral("CARMADEL01");

struct Release
{
    QTemporaryDir folder;
    Platform::FakeToolRunner runner;
    UpdateSettings settings;

    Release()
    {
        FUZZ_CHECK(QDir(folder.path()).mkpath(QStringLiteral("share/carmadel")));
        settings.teamIdentifier = team;
        settings.codesignTool = QStringLiteral("/opt/Carmadel/bin/carmadel-codesign");
        runner.script = [](const Platform::FakeToolRunner::Call &call) {
            Platform::ToolResult result;
            if (call.arguments.contains(QStringLiteral("--display")))
                result.output = "Identifier=" + UpdateSettings::releaseIdentifier.toString().toUtf8()
                    + "\nTeamIdentifier=" + team.toUtf8() + '\n';
            return result;
        };
    }
};

Release &release()
{
    Fuzz::initApplication();
    static Release made;
    return made;
}

QCoro::Task<> verify(const UpdateTools &tools, QString folder, QString version, std::optional<bool> &holds)
{
    try {
        co_await tools.verifyApp(folder, version);
        holds = true;
    } catch (const UpdateFailure &) {
        holds = false;
    }
}

bool holdsVersion(Release &at, const QString &version)
{
    const UpdateTools tools(at.runner, at.settings);
    std::optional<bool> holds;
    const QCoro::Task<> checking = verify(tools, at.folder.path(), version, holds);
    for (int round = 0; round < 20 && !holds; ++round)
        QCoreApplication::processEvents();
    FUZZ_CHECK(holds.has_value());
    return *holds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Release &at = release();
    const QByteArray marker = Fuzz::bytes(data, size);
    Fuzz::writeFile(at.folder.filePath(UpdateInstallTarget::infoFile), marker);

    const QJsonValue named = QJsonDocument::fromJson(marker).object().value(QStringLiteral("version"));
    FUZZ_CHECK(holdsVersion(at, QStringLiteral("1.5.0")) == (named.isString() && named.toString() == u"1.5.0"));
    if (named.isString())
        FUZZ_CHECK(holdsVersion(at, named.toString()));
    return 0;
}

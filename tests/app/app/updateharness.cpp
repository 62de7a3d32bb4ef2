/*
 * Gives one updater a temporary computer to work on. PATH and TMPDIR are redirected for the whole
 * process, fake systemctl and systemd-run scripts log their calls and take their answers from flag
 * files, and https requests for the download host end at the loopback service. A test usually
 * makes a release, serves it to get an offer and installs that offer, then reads the logs and the
 * installed version. The destructor undoes the environment changes, so harnesses should not
 * overlap.
 */
#include "updateharness.h"

#include "Update/updatefailure.h"
#include "Update/updatefiles.h"
#include "base/diag.h"
#include "update/sha256.h"
#include "update/signedfilelist.h"
#include "update/updateinstalltarget.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders and replaces an existing file. False means the open, a full write
// or the permission change failed.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closed first so that the bytes are on file and a script can be started: Linux refuses to
    // execute a file still open for writing.
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// A missing file reads as no lines, which is the state before anything has been logged.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The id of a process that has ended: the relaunch script has nothing to wait for.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    process.waitForStarted();
    // QProcess reports 0 once the process is over, so the id is read before waitForFinished(),
    // which also reaps the process.
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

LoopbackNetworkAccessManager::LoopbackNetworkAccessManager(QString host, QUrl target)
    : m_host(std::move(host))
    , m_target(std::move(target))
{
}

// Only scheme, host and port are exchanged; path, query, headers and body stay, so the service
// sees the path the updater asked for. A request with another scheme or host goes out unchanged.
QNetworkReply *LoopbackNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                           QIODevice *data)
{
    QNetworkRequest rewritten(request);
    QUrl url = request.url();
    if (url.scheme() == u"https" && url.host() == m_host) {
        url.setScheme(m_target.scheme());
        url.setHost(m_target.host());
        url.setPort(m_target.port());
        rewritten.setUrl(url);
    }
    return QNetworkAccessManager::createRequest(op, rewritten, data);
}

InterceptingRunner::InterceptingRunner(Platform::ToolRunner &real, Hook hook)
    : m_real(real)
    , m_hook(std::move(hook))
{
}

QCoro::Task<Platform::ToolResult> InterceptingRunner::run(QString program, QStringList arguments,
                                                          std::chrono::milliseconds timeout)
{
    // An answer from the hook ends the run here; nullopt passes the same program, arguments and
    // timeout on.
    if (std::optional<Platform::ToolResult> answer = m_hook(program, arguments))
        co_return Platform::ToolResult(*answer);
    co_return co_await m_real.run(program, arguments, timeout);
}

// Detached starts bypass the hook.
bool InterceptingRunner::startDetached(const QString &program, const QStringList &arguments)
{
    return m_real.startDetached(program, arguments);
}

// `alerts` keeps the full history while `open` holds only unanswered callbacks: after two
// questions and one answer they hold 2 and 1.
void FakePrompter::ask(const Alert &alert, std::function<void(int button)> answered)
{
    alerts.append(alert);
    open.append(std::move(answered));
}

void FakePrompter::answer(int button)
{
    // With nothing open the assertion fails and returns before takeFirst() could touch an empty
    // list.
    ASSERT_FALSE(open.isEmpty());
    // The callback leaves the list before it runs, so it may ask a new question itself.
    open.takeFirst()(button);
}

UpdateHarness::UpdateHarness(const QString &bundleIdentifier, const QString &version)
    : m_savedPath(qgetenv("PATH"))
    , m_savedTmp(qgetenv("TMPDIR"))
{
    network = std::make_unique<LoopbackNetworkAccessManager>(host, service.baseUrl());
    agent.enabled = false;

    // Without a user manager systemctl and systemd-run fail the way they do in
    // a session that has none.
    const QString bin = m_root.filePath(QStringLiteral("fakebin"));
    // The call is logged before any failure, so refused calls show up too. The exit status then
    // comes from the case: is-enabled succeeds only if its flag file exists, anything containing
    // "start" (restart as well) fails if the broken flag exists, and other calls succeed.
    writeFile(bin + QStringLiteral("/systemctl"),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$*\" >> \"$CARMADEL_TEST_SYSTEMCTL\"\n"
              "if [ -e \"$CARMADEL_TEST_NO_USER_MANAGER\" ]; then\n"
              "  echo 'Failed to connect to bus: No medium found' >&2; exit 1\n"
              "fi\n"
              "case \"$*\" in\n"
              "*is-enabled*) [ -e \"$CARMADEL_TEST_AGENT_ENABLED\" ] ;;\n"
              "*start*) [ ! -e \"$CARMADEL_TEST_AGENT_BROKEN\" ] ;;\n"
              "esac\n",
              true);
    // Drops its own options up to "--" and becomes the command after it: "--user -- /bin/sh x"
    // really runs "/bin/sh x", with that command's exit status.
    writeFile(bin + QStringLiteral("/systemd-run"),
              "#!/bin/sh\n"
              "printf 'systemd-run %s\\n' \"$*\" >> \"$CARMADEL_TEST_SYSTEMCTL\"\n"
              "if [ -e \"$CARMADEL_TEST_NO_USER_MANAGER\" ]; then\n"
              "  echo 'Failed to connect to bus: No medium found' >&2; exit 1\n"
              "fi\n"
              "while [ $# -gt 0 ] && [ \"$1\" != -- ]; do shift; done\n"
              "shift\n"
              "exec \"$@\"\n",
              true);
    // The fakes come first, while tar and other real tools are still found behind them.
    qputenv("PATH", bin.toUtf8() + ':' + m_savedPath);
    QDir().mkpath(tempFolder());
    qputenv("TMPDIR", tempFolder().toUtf8());
    // The scripts inherit these paths. No flag file exists yet, so the computer starts with a user
    // manager, a unit that starts and an agent that is not enabled.
    qputenv("CARMADEL_TEST_SYSTEMCTL", m_root.filePath(QStringLiteral("systemctl.log")).toUtf8());
    qputenv("CARMADEL_TEST_LAUNCHES", m_root.filePath(QStringLiteral("launches.log")).toUtf8());
    qputenv("CARMADEL_TEST_AGENT_ENABLED", m_root.filePath(QStringLiteral("agent-enabled")).toUtf8());
    qputenv("CARMADEL_TEST_AGENT_BROKEN", m_root.filePath(QStringLiteral("agent-broken")).toUtf8());
    qputenv("CARMADEL_TEST_NO_USER_MANAGER", m_root.filePath(QStringLiteral("no-user-manager")).toUtf8());

    makeTree(installFolder(), version);
    // The updater gets the public half of `key`, which is why releases and manifests signed with
    // `key` match it and a release made with another `signer` does not.
    settings = {
        bundleIdentifier,
        version,
        {key.publicKeyBase64(), host},
        team,
        QStringLiteral(CARMADEL_CODESIGN_TOOL),
        installFolder(),
        [] { return QStringList(); },
        endedProcessId(),
        {12, 0},
    };
    createUpdater();
}

UpdateHarness::~UpdateHarness()
{
    // The updater works on the services and folders below, so it goes first, and virtual time
    // settles before the folder is removed.
    updater.reset();
    Platform::VirtualTime::settle();
    // Installed copies are read-only, which only root removes unopened.
    UpdateFiles::removeTree(m_root.path());
    qputenv("PATH", m_savedPath);
    // A null value means TMPDIR was not set at all; it is unset again rather than left empty.
    if (m_savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_savedTmp);
}

// Reads `settings` and `runner` as they are now. A test that changes either must call this again,
// which replaces the updater but keeps the quit counters running.
void UpdateHarness::createUpdater()
{
    updater = std::make_unique<AppUpdater>(
        settings, AppUpdater::Services{*runner, time, agent, paths, *network, prompter, forcedExit});
    QObject::connect(updater.get(), &Updater::aboutToQuit, updater.get(), [this] { ++preparedQuits; });
    updater->setRequestQuit([this] { ++quitRequests; });
}

// The executable logs its own path and arguments, so a launch line tells which copy was started.
// The identifier written here is always `release`; another one reaches a release through the
// make-release options.
QString UpdateHarness::makeTree(const QString &folder, const QString &version) const
{
    writeFile(folder + QStringLiteral("/bin/carmadel"),
              "#!/bin/sh\nprintf '%s %s\\n' \"$0\" \"$*\" >> \"$CARMADEL_TEST_LAUNCHES\"\n", true);
    writeFile(folder + u'/' + UpdateInstallTarget::infoFile,
              QJsonDocument(QJsonObject{{QStringLiteral("identifier"), release}, {QStringLiteral("version"), version}})
                  .toJson());
    writeFile(folder + QStringLiteral("/share/readme.txt"), "Carmadel " + version.toUtf8() + '\n');
    // An installed release carries its signature; make-release writes a new one.
    writeFile(folder + u'/' + SignedFileList::listPath, "{}");
    return folder;
}

// Changes from beforeSigning are covered by the signature, those from afterSigning are not. Each
// call works in a folder of its own, so one test can make several releases.
UpdateHarness::Release UpdateHarness::makeRelease(const TreeShape &shape, const SigningKey *signer) const
{
    const QString work = m_root.filePath(QStringLiteral("release-") + QUuid::createUuid().toString(QUuid::Id128));
    const QString tree = makeTree(work + QStringLiteral("/tree"), shape.version);
    if (shape.beforeSigning)
        shape.beforeSigning(tree);
    const QString pem = work + QStringLiteral("/key.pem");
    writeFile(pem, (signer ? *signer : key).privateKeyPem());

    QProcess make;
    make.start(QStringLiteral(CARMADEL_MAKE_RELEASE),
               {QStringLiteral("--tree"), tree, QStringLiteral("--version"), shape.version, QStringLiteral("--key"),
                pem, QStringLiteral("--signer"), QStringLiteral(CARMADEL_SIGN_TOOL), QStringLiteral("--out"),
                work + QStringLiteral("/out"), QStringLiteral("--identifier"), shape.identifier,
                QStringLiteral("--team"), shape.team});
    make.waitForFinished(60'000);
    const QStringList printed = QString::fromUtf8(make.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    // The script prints the archive's path, size and hash, one per line; any other count gives an
    // empty Release.
    if (printed.size() != 3)
        return {};
    Release result{printed.at(0), {}, printed.at(1).toLongLong(), printed.at(2)};
    if (shape.afterSigning || !shape.repackOptions.isEmpty()) {
        // Open the archive, change it and pack it again, keeping the signature.
        const QString unpacked = work + QStringLiteral("/unpacked");
        QDir().mkpath(unpacked);
        unpack(result, unpacked);
        if (shape.afterSigning)
            shape.afterSigning(unpacked + QStringLiteral("/Carmadel"));
        QFile::remove(result.path);
        // Listing the top folder takes in entries placed beside "Carmadel". The "--" keeps a name
        // that begins with a dash from being read as an option.
        EXPECT_EQ(
            QProcess::execute(QStringLiteral("tar"),
                              QStringList{QStringLiteral("-cJf"), result.path} + shape.repackOptions
                                  + QStringList{QStringLiteral("-C"), unpacked, QStringLiteral("--")}
                                  + QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)),
            0);
    }
    // Size and hash are taken from the final file, since repacking makes the printed ones stale.
    // The offer then matches the download, and a changed tree can only be noticed by its
    // signature.
    QFile file(result.path);
    file.open(QIODevice::ReadOnly);
    result.bytes = file.readAll();
    result.size = result.bytes.size();
    result.sha256 = Sha256::hexOf(result.bytes);
    return result;
}

// `folder` must exist already, as tar changes into it.
void UpdateHarness::unpack(const Release &archive, const QString &folder)
{
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-xJf"), archive.path, QStringLiteral("-C"), folder}),
        0);
}

// `version` names the download and the offer independently of the version inside the archive, so
// the two can be made to differ.
UpdateOffer UpdateHarness::serve(const Release &archive, const QString &version)
{
    const QString path = QStringLiteral("/download/Carmadel-Linux-%1.tar.xz").arg(version);
    service.reply("GET", path, FakeReply::raw(200, archive.bytes, "application/x-xz"));
    return {version, QUrl(QStringLiteral("https://") + host + path), archive.sha256, archive.size, QString()};
}

void UpdateHarness::serveManifest(const QJsonObject &payload)
{
    // The payload travels as a string holding exactly the signed bytes; as a nested object it
    // could be serialised differently and no longer match the signature.
    const QByteArray text = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    service.reply(
        "GET", QStringLiteral("/download/update-stable.json"),
        FakeReply::json(200,
                        QJsonObject{{QStringLiteral("payload"), QString::fromUtf8(text)},
                                    {QStringLiteral("signature"), QString::fromLatin1(key.sign(text).toBase64())}}));
}

std::optional<QString> UpdateHarness::install(const UpdateOffer &offer)
{
    // QCoro::waitFor never returns from a task that throws: catch inside.
    return QCoro::waitFor([](AppUpdater &installer, UpdateOffer chosen) -> QCoro::Task<std::optional<QString>> {
        // Only UpdateFailure becomes text; nullopt stands for success.
        try {
            co_await installer.install(chosen);
        } catch (const UpdateFailure &failure) {
            co_return QString(failure.message);
        }
        co_return std::nullopt;
    }(*updater, offer));
}

// Reads the info file that makeTree() writes. An absent file or version gives an empty string.
QString UpdateHarness::versionAt(const QString &folder) const
{
    QFile file(folder + u'/' + UpdateInstallTarget::infoFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1StringView("version")).toString();
}

QStringList UpdateHarness::launches() const
{
    return readLines(m_root.filePath(QStringLiteral("launches.log")));
}

// Holds the systemd-run calls too, under that prefix; a systemctl call is logged as its arguments
// alone, such as "--user start x".
QStringList UpdateHarness::systemctlCalls() const
{
    return readLines(m_root.filePath(QStringLiteral("systemctl.log")));
}

bool UpdateHarness::waitForLines(const std::function<QStringList()> &lines, qsizetype count) const
{
    // Calls `lines` again on each poll, with events processed in between, and gives up with false
    // after 20 seconds of real time.
    return QTest::qWaitFor([&] { return lines().size() >= count; }, 20'000);
}

void UpdateHarness::breakAgentUnit()
{
    // The scripts test only that the file exists, so it is empty. is-enabled keeps its answer.
    writeFile(m_root.filePath(QStringLiteral("agent-broken")), {});
}

void UpdateHarness::removeUserManager()
{
    // From now on both fake tools log the call, print the bus error and exit with 1.
    writeFile(m_root.filePath(QStringLiteral("no-user-manager")), {});
}

// The fake agent answers the updater and the flag file answers systemctl; both change together so
// that they agree.
void UpdateHarness::setAgentEnabled(bool enabled)
{
    agent.enabled = enabled;
    const QString flag = m_root.filePath(QStringLiteral("agent-enabled"));
    if (enabled)
        writeFile(flag, {});
    else
        QFile::remove(flag);
}

QString UpdateHarness::diagnosticLog()
{
    // Flushed first so that lines still pending are in the file. The log may hold earlier entries,
    // so a test compares against a copy taken beforehand.
    Diag::flush();
    QFile file(Diag::logFile());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

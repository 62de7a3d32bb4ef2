#pragma once

#include "support/fakefamilyservice.h"

#include "Platform/fake/fakelaunchagent.h"
#include "Platform/fake/fakepaths.h"
#include "Platform/fake/virtualtime.h"
#include "Platform/linux/qprocesstoolrunner.h"
#include "Ports/forcedexit.h"
#include "Ports/updateprompter.h"
#include "Update/appupdater.h"
#include "update/signingkey.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// Sends every request for https://<host>/… to the fake service on loopback,
// so the updater keeps its https addresses.
class LoopbackNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    LoopbackNetworkAccessManager(QString host, QUrl target);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override;

private:
    QString m_host;
    QUrl m_target;
};

class FakePrompter final : public UpdatePrompter
{
public:
    void ask(const Alert &alert, std::function<void(int button)> answered) override;
    void toast(const QString &title, const QString &body) override { toasts.append(title + u'|' + body); }

    // Answers the oldest open alert.
    void answer(int button);

    QList<Alert> alerts;
    QList<std::function<void(int)>> open;
    QStringList toasts;
};

class FakeForcedExit final : public ForcedExit
{
public:
    void arm(std::chrono::milliseconds delay, int status) override { armed.append({delay, status}); }
    QList<std::pair<std::chrono::milliseconds, int>> armed;
};

// The real runner behind a hook that sees every run first and may answer it
// instead (nothing lets the real runner run it).
class InterceptingRunner final : public Platform::ToolRunner
{
public:
    using Hook
        = std::function<std::optional<Platform::ToolResult>(const QString &program, const QStringList &arguments)>;
    InterceptingRunner(Platform::ToolRunner &real, Hook hook);

    QCoro::Task<Platform::ToolResult> run(QString program, QStringList arguments,
                                          std::chrono::milliseconds timeout) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;

private:
    Platform::ToolRunner &m_real;
    Hook m_hook;
};

// One updater over a temporary computer: the running copy installed in
// <root>/opt/Carmadel, a private temporary folder, fake systemctl and
// systemd-run first on PATH, the fake service as the download location,
// virtual time, and the real tool runner.
class UpdateHarness
{
public:
    static inline const QString host = QStringLiteral("download.example.test");
    static inline const QString team = QStringLiteral("TEAMTEST01");
    static inline const QString release = QStringLiteral("com.carmadel.mac");

    explicit UpdateHarness(const QString &bundleIdentifier = release, const QString &version = QStringLiteral("1.0.0"));
    ~UpdateHarness();

    struct Release
    {
        QString path;
        QByteArray bytes;
        qint64 size = 0;
        QString sha256;
    };
    struct TreeShape
    {
        QString version = QStringLiteral("1.1.0");
        QString identifier = release;
        QString team = UpdateHarness::team;
        // Called on the tree before it is signed.
        std::function<void(const QString &folder)> beforeSigning = {};
        // Called on the signed tree before it is archived again; it may add
        // entries beside the tree's folder, which go into the archive too.
        std::function<void(const QString &folder)> afterSigning = {};
        // Options of the tar run that archives it again (such as --mode).
        QStringList repackOptions = {};
    };

    // An install folder of `version` whose executable records how it was
    // started.
    QString makeTree(const QString &folder, const QString &version) const;
    // Unpacks `archive` into `folder`, which holds the "Carmadel" folder then.
    static void unpack(const Release &archive, const QString &folder);
    // A release archive made by scripts/make-release with the harness key
    // (or `signer`).
    Release makeRelease(const TreeShape &shape, const SigningKey *signer = nullptr) const;
    // Serves `archive` at its download address; the offer for it.
    UpdateOffer serve(const Release &archive, const QString &version = QStringLiteral("1.1.0"));
    // Serves a manifest with this payload, signed with the harness key.
    void serveManifest(const QJsonObject &payload);

    // The install's failure text; nothing when it succeeded.
    std::optional<QString> install(const UpdateOffer &offer);

    QString installFolder() const { return m_root.filePath(QStringLiteral("opt/Carmadel")); }
    QString versionAt(const QString &folder) const;
    QString tempFolder() const { return m_root.filePath(QStringLiteral("tmp")); }
    // Lines the installed copies wrote when started, and the fake systemctl's calls.
    QStringList launches() const;
    QStringList systemctlCalls() const;
    // Waits (for the relaunch script, a real process) until `lines()` gives
    // at least `count` lines.
    bool waitForLines(const std::function<QStringList()> &lines, qsizetype count) const;
    void setAgentEnabled(bool enabled);
    // The agent's unit then fails to start.
    void breakAgentUnit();
    // systemd-run then finds no user manager to talk to.
    void removeUserManager();
    // What the diagnostic log holds so far.
    static QString diagnosticLog();

    SigningKey key = SigningKey::generate();
    FakeFamilyService service;
    std::unique_ptr<LoopbackNetworkAccessManager> network;
    Platform::VirtualTime time;
    Platform::QProcessToolRunner tools;
    // What the updater runs its tools with; the real runner unless a test
    // puts another in front of it.
    Platform::ToolRunner *runner = &tools;
    Platform::FakeLaunchAgent agent;
    Platform::FakePaths paths;
    FakePrompter prompter;
    FakeForcedExit forcedExit;
    UpdateSettings settings;
    std::unique_ptr<AppUpdater> updater;
    int quitRequests = 0;
    int preparedQuits = 0;

    void createUpdater();

private:
    QTemporaryDir m_root;
    QByteArray m_savedPath;
    QByteArray m_savedTmp;
};

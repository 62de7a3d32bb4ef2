/*
 * Runs the real executable in an isolated environment and observes it from outside, through its
 * log file, its exit and the files seeded for it. The constructor prepares private folders and an
 * environment pointing at them; each start copies that environment, so changes to it reach only
 * processes started later. Seeding belongs before the start of the process that is to read the
 * files. The waits poll while running the event loop, which QProcess needs to notice that a child
 * has ended, and give up after waitMs.
 */
#include "carmadelprocesses.h"

#include "eventlines.h"
#include "fakefamilyservice.h"

#include "base/buildconfig.h"
#include "rules/childstate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

void scriptChildService(FakeFamilyService &service)
{
    service.reply("POST", QStringLiteral("api/v1/devices/pair/request"), 200,
                  {{"pairingCode", "123456"}, {"sharedSecret", "pending_1"}, {"ttlSeconds", 900}});
    service.reply("GET", QStringLiteral("api/v1/devices/pair/status"), 200,
                  {{"status", "CONFIRMED"}, {"familyId", "fam_9"}, {"childId", "kid_9"}, {"childName", "Lan"}});
    // No body is scripted for these calls, only the status 200.
    for (const char *path : {"api/v1/devices/heartbeat", "api/v1/commands/ack"})
        service.reply("POST", QString::fromLatin1(path), 200);
    for (const char *path : {"api/v1/devices/sync", "api/v1/devices/policy", "api/v1/commands/pending"})
        service.reply("GET", QString::fromLatin1(path), 200);
}

CarmadelProcesses::CarmadelProcesses(QString executable)
    : m_executable(std::move(executable))
{
    for (const char *folder : {"runtime", "config", "data", "state"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    // The XDG rules want the runtime folder accessible to its owner alone, and Qt checks this.
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    m_environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
    m_environment.remove(QStringLiteral("XPC_SERVICE_NAME"));
    m_environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), QStringLiteral("http://127.0.0.1:9/"));
}

CarmadelProcesses::~CarmadelProcesses()
{
    // Ends the processes one after the other, each with up to waitMs to leave on its own before it
    // is killed. The members go in reverse order of declaration, so the processes are gone before
    // the temporary folder is removed.
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!waitForExit(*process))
                process->kill();
        }
    }
}

QString CarmadelProcesses::path(const char *folder) const
{
    return m_dir.filePath(QString::fromLatin1(folder));
}

QProcess &CarmadelProcesses::start(const QStringList &arguments, const QProcessEnvironment &extra)
{
    // Held by pointer so that the returned reference stays valid when the vector grows.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = m_environment;
    // Inserted last, so a variable in `extra` replaces the default of the same name.
    environment.insert(extra);
    process->setProcessEnvironment(environment);
    // Error output appears in the test's own, while standard output stays readable through the
    // QProcess.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(m_executable, arguments);
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

QStringList CarmadelProcesses::logLines(const QString &event) const
{
    return eventLines(path("state") + QStringLiteral("/Carmadel/Logs/diagnostic-dev.log"), event);
}

bool CarmadelProcesses::waitForLog(const QString &event, int count) const
{
    // All processes of this object write to one log, so `count` is the total since the beginning,
    // not the number of new lines. More lines than asked for also satisfy it.
    return QTest::qWaitFor([&] { return logLines(event).size() >= count; }, waitMs);
}

bool CarmadelProcesses::waitForExit(QProcess &process)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitMs);
}

QString CarmadelProcesses::socketPath() const
{
    return path("runtime") + u'/' + QString::fromLatin1(BuildConfig::bundleIdentifier) + QStringLiteral(".socket");
}

void CarmadelProcesses::seedSetting(const QString &lines) const
{
    QDir(path("config")).mkpath(QStringLiteral("Carmadel"));
    QFile file(path("config") + QStringLiteral("/Carmadel/Carmadel.ini"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings file %s", qPrintable(file.fileName()));
    // Opening for writing empties the file, so a second call replaces the earlier settings instead
    // of adding to them.
    file.write(QStringLiteral("[General]\n%1\n").arg(lines).toUtf8());
}

void CarmadelProcesses::seedLockedChildComputer() const
{
    seedSetting(QStringLiteral("Carmadel_AppMode=child\nCarmadel_IsPaired=true\nCarmadel_FamilyId=fam_9\n"
                               "Carmadel_ChildName=Lan\nCarmadel_DeviceId=dev_mac_test\n"
                               "Carmadel_PairedServerHost=%1")
                    .arg(QUrl(m_environment.value(QStringLiteral("CARMADEL_SERVER_URL"))).host()));
    ChildState locked;
    locked.manualLock = true;
    QDir(path("data")).mkpath(QStringLiteral("Carmadel"));
    QFile file(path("data") + QStringLiteral("/Carmadel/child_state.json"));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the state file %s", qPrintable(file.fileName()));
    file.write(QJsonDocument(locked.toJson()).toJson());
}

bool CarmadelProcesses::startLimitedApp(const QString &program, const QString &name)
{
    QDir(path("data")).mkpath(QStringLiteral("applications"));
    QFile entry(path("data") + QStringLiteral("/applications/org.videolan.vlc.desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(name, program).toUtf8());
    // Closing writes the entry out before the app runs, so whoever sees the app can also read its
    // entry.
    entry.close();
    m_limited.start(program);
    // The first output counts as the sign that the app runs, so `program` has to print something
    // once it is ready. It is started with the test's own environment, not the private one.
    return m_limited.waitForReadyRead(waitMs);
}

bool CarmadelProcesses::limitedAppCloses()
{
    return QTest::qWaitFor([&] { return m_limited.state() == QProcess::NotRunning; }, waitMs);
}

#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Starts the real `carmadel` executable as separate processes with a private
// runtime, config, data and state folder and the family service at an
// address the test chooses. The processes still running are ended, politely
// first, when this goes.
class FakeFamilyService;

// Scripts the service as a child computer meets it: a pairing request gets
// the code 123456, the pairing is confirmed at once (child "Lan" of family
// "fam_9"), and the calls of the active loop are answered with success.
void scriptChildService(FakeFamilyService &service);

class CarmadelProcesses
{
public:
    static constexpr int waitMs = 30'000;

    explicit CarmadelProcesses(QString executable);
    ~CarmadelProcesses();

    QString path(const char *folder) const;

    // Starts one process with the environment below plus `extra`.
    QProcess &start(const QStringList &arguments = {}, const QProcessEnvironment &extra = {});

    // The diagnostic log's lines of one event.
    QStringList logLines(const QString &event) const;
    // Waits until the log holds `count` lines of the event.
    bool waitForLog(const QString &event, int count = 1) const;
    static bool waitForExit(QProcess &process);

    // The single-instance channel of the processes.
    QString socketPath() const;
    // Writes the settings file with `lines` under its [General] group.
    void seedSetting(const QString &lines) const;
    // A child computer paired with the family service at the default
    // address, whose stored state is locked by hand: its agent closes the
    // limited apps from its start, without the service or the keychain.
    void seedLockedChildComputer() const;

    // Starts `program` as an app on the default block list, which its
    // desktop entry calls `name`; true once it runs.
    bool startLimitedApp(const QString &program, const QString &name);
    // Waits until that app has ended.
    bool limitedAppCloses();

    // What every process started from now on sees: offscreen, the private
    // folders, no launch agent label and an unreachable family service.
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();

private:
    QString m_executable;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess m_limited;
};

#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A stand-in app (bench_app, which zombies can be named like) that the agent
// takes for Chrome, which the built-in list limits, in one of the ways an app
// is identified, with the desktop entries that way needs in data folders of
// its own.
class LimitedApp
{
public:
    static constexpr const char *programName = "bench_app";

    enum class Identified {
        // Its program's folder alone (a copy in a "google/chrome" folder),
        // no entry.
        program,
        // A system entry that runs it.
        systemEntry,
        // An entry of the user's that runs it.
        userEntry,
        // The systemd unit the desktop started it in names the entry; the
        // entry runs another program.
        unit,
        // The variables a launcher sets name the entry; the entry runs
        // another program.
        launcher,
    };

    explicit LimitedApp(Identified identified = Identified::systemEntry)
        : m_identified(identified)
    {
        const QString standIn = m_data.filePath(QStringLiteral("bin/stand-in"));
        const QString otherProgram = m_data.filePath(QStringLiteral("bin/chrome-launcher"));
        switch (identified) {
        case Identified::program:
            m_program = m_data.filePath(QStringLiteral("google/chrome/chrome"));
            m_valid = copy(QStringLiteral(BENCH_APP), m_program) && entryFolder(systemDataDir());
            break;
        case Identified::systemEntry:
            m_program = QStringLiteral(BENCH_APP);
            m_valid = writeEntry(systemDataDir(), m_program);
            break;
        case Identified::userEntry:
            m_program = standIn;
            m_valid = copy(QStringLiteral(BENCH_APP), m_program) && entryFolder(systemDataDir())
                && writeEntry(userDataDir(), m_program);
            break;
        case Identified::unit:
        case Identified::launcher:
            m_program = standIn;
            m_valid = copy(QStringLiteral(BENCH_APP), m_program) && copy(QStringLiteral(BENCH_APP), otherProgram)
                && writeEntry(systemDataDir(), otherProgram);
            break;
        }
    }
    bool isValid() const { return m_valid; }
    // Whether the app can be started this way here: a unit needs the user's
    // service manager.
    bool canStart() const
    {
        if (m_identified != Identified::unit)
            return true;
        QProcess probe;
        probe.start(
            QStringLiteral("systemd-run"),
            {QStringLiteral("--user"), QStringLiteral("--scope"), QStringLiteral("--quiet"), QStringLiteral("true")});
        return probe.waitForFinished(30'000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }
    // The folders of the system's entries, and of the user's.
    QString dataDir() const { return systemDataDir(); }
    QString userDataDir() const { return m_data.filePath(QStringLiteral("user")); }

    // Starts the app as the way of identifying it needs.
    void start(QProcess &app) const
    {
        if (m_identified == Identified::unit) {
            static int units = 0;
            app.start(QStringLiteral("systemd-run"),
                      {QStringLiteral("--user"), QStringLiteral("--scope"), QStringLiteral("--quiet"),
                       QStringLiteral("--slice=app.slice"),
                       QStringLiteral("--unit=app-bench-google\\x2dchrome-%1-%2.scope")
                           .arg(QCoreApplication::applicationPid())
                           .arg(++units),
                       m_program});
        } else if (m_identified == Identified::launcher) {
            // GIO names the entry with the pid it launched.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entryPath(systemDataDir()));
            app.setProcessEnvironment(environment);
            app.start(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID=$$ exec \"$0\""), m_program});
        } else {
            app.start(m_program);
        }
    }

private:
    QString systemDataDir() const { return m_data.filePath(QStringLiteral("system")); }
    static QString entryPath(const QString &dataDir)
    {
        return dataDir + QStringLiteral("/applications/google-chrome.desktop");
    }
    static bool entryFolder(const QString &dataDir) { return QDir().mkpath(dataDir + QStringLiteral("/applications")); }
    static bool writeEntry(const QString &dataDir, const QString &program)
    {
        QFile entry(entryPath(dataDir));
        return entryFolder(dataDir) && entry.open(QIODevice::WriteOnly)
            && entry.write("[Desktop Entry]\nType=Application\nName=Chrome\nExec=" + QFile::encodeName(program) + '\n')
            > 0;
    }
    static bool copy(const QString &from, const QString &to)
    {
        return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
    }

    Identified m_identified;
    QTemporaryDir m_data;
    QString m_program;
    bool m_valid = false;
};

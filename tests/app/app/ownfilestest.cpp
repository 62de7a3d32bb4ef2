// The real executable with something else than a file at one of its own
// files: the start goes on, sets it aside and says so, and SIGTERM ends it.
#include "base/ownfile.h"
#include "support/carmadelprocesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Far less than the wait for a hung process, far more than a start takes.
constexpr int startMs = 15'000;

struct Place
{
    const char *name;
    // Below the private folders.
    const char *folder;
    const char *file;
    // What the log says when it sets the thing aside, and the name it takes.
    const char *event;
    const char *keptSuffix;
};

struct Thing
{
    const char *name;
    // Puts it at `path`.
    bool (*make)(const QString &path);
    // Whether what was set aside at `path` is still that thing, untouched.
    bool (*isKept)(const QString &path);
};

bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool isPipe(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool makeEndlessLink(const QString &path)
{
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

bool isEndlessLink(const QString &path)
{
    return QFileInfo(path).symLinkTarget() == u"/dev/zero";
}

bool makeFolder(const QString &path)
{
    return QDir().mkpath(path) && QFile(path + QStringLiteral("/theirs")).open(QIODevice::WriteOnly);
}

bool isFolder(const QString &path)
{
    return QFileInfo::exists(path + QStringLiteral("/theirs"));
}

class OwnFiles : public testing::Test, protected CarmadelProcesses
{
protected:
    OwnFiles()
        : CarmadelProcesses(QStringLiteral(CARMADEL_EXECUTABLE))
    {
    }
};

TEST_F(OwnFiles, APipeADeviceOrAFolderAtAnOwnFileIsSetAsideAndTheStartGoesOn)
{
    const Place places[] = {
        {"settings", "config", "Carmadel/Carmadel.ini", "SETTINGS_UNREADABLE", ".unreadable"},
        {"child state", "data", "Carmadel/child_state.json", "STATE_UNREADABLE", ".corrupt"},
        {"log", "state", "Carmadel/Logs/diagnostic-dev.log", "LOG_UNREADABLE", ".unreadable"},
    };
    const Thing things[] = {
        {"pipe", makePipe, isPipe},
        {"link to /dev/zero", makeEndlessLink, isEndlessLink},
        {"folder", makeFolder, isFolder},
    };
    for (const Place &place : places) {
        for (const Thing &thing : things) {
            SCOPED_TRACE(std::string(place.name) + ", " + thing.name);
            const QString path = this->path(place.folder) + u'/' + QString::fromLatin1(place.file);
            const QString kept = path + QString::fromLatin1(place.keptSuffix);
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(thing.make(path));

            QProcess &running = start();

            // The log is read only once a regular file is there again.
            const QString log = this->path("state") + QStringLiteral("/Carmadel/Logs/diagnostic-dev.log");
            ASSERT_TRUE(QTest::qWaitFor([&] { return OwnFile::kindAt(log) == OwnFile::Kind::regular; }, startMs));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines(QStringLiteral("APP_START")).isEmpty(); }, startMs));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !logLines(QString::fromLatin1(place.event)).isEmpty(); }, startMs));
            EXPECT_TRUE(logLines(QString::fromLatin1(place.event)).constFirst().contains(kept));
            EXPECT_TRUE(thing.isKept(kept));

            running.terminate();
            ASSERT_TRUE(QTest::qWaitFor([&] { return running.state() == QProcess::NotRunning; }, startMs));
            EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);

            // The next case starts from nothing.
            for (const char *folder : {"config", "data", "state"}) {
                QDir(this->path(folder)).removeRecursively();
                QDir().mkpath(this->path(folder));
            }
        }
    }
}

} // namespace

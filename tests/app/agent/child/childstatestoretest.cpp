/*
 * Checks how the child's state survives on disk, through ChildStateStore and through
 * ChildStateModel, which retries failed saves. A load takes the state file first, then the
 * schedule that earlier versions kept in the settings, then the defaults; a file that cannot be
 * read is moved aside and counts as missing. The tests plant files and legacy settings directly
 * beneath the store and force write failures with a file size limit or a folder in the file's
 * place.
 */
#include "Child/childstatestore.h"
#include "Child/childstatemodel.h"

#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"
#include "base/diag.h"
#include "base/settingskeys.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

class ChildStateStoreTest : public ::testing::Test
{
protected:
    // A missing file gives empty bytes just as an empty one does, so tests that care about the
    // difference also ask QFile::exists.
    QByteArray fileBytes(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Bypasses the store to plant arbitrary content; opening with WriteOnly empties the file
    // first. A failed ASSERT leaves only this helper, not the calling test.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(store.url());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void storeLegacyRules(const QJsonValue &rules, qint64 version)
    {
        settings.setString(SettingsKeys::legacyDeviceScheduleRules,
                           QString::fromUtf8(QJsonDocument::fromVariant(rules.toVariant()).toJson()));
        settings.setInteger(SettingsKeys::legacyDevicePolicyVersion, version);
    }

    // The log's lines of an event so far.
    qsizetype logged(const char *event) const
    {
        // Lines may still be waiting to be written, and the count reads the file.
        Diag::flush();
        // The spaces on both sides make the event match as a whole word, not as part of a longer
        // name.
        return fileBytes(Diag::logFile()).count(QByteArray(" ") + event + ' ');
    }

    Platform::FakeSettings settings;
    Platform::FakePaths paths;
    // Declared after settings and paths because members are initialised in order of declaration
    // and this one uses both.
    ChildStateStore store{settings, paths};
};

// While it lives, no file of this process grows beyond `bytes`: writes fail
// as on a full disk, whatever the user's rights.
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        // Only the soft limit is lowered; a process may raise that again up to its hard limit
        // without special rights, which the destructor relies on.
        limited.rlim_cur = bytes;
        // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // turns into a failed write that the store can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit before the handler, so the default action is never in force while the low
    // limit still applies.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

ChildState sampleState()
{
    ChildState state;
    state.manualLock = true;
    state.parentLock = true;
    // The quarter second is exact in binary, so it can be compared for equality and shows that
    // fractions survive saving.
    state.tempAllowedUntil = Date(786'000'000.25);
    state.managedApps = QStringList{QStringLiteral("org.example.game")};
    state.policyVersion = 9;
    state.processed.insert(QStringLiteral("cmd-1"), {QStringLiteral("APPLIED"), QStringLiteral("ok"), Date(1.5)});
    return state;
}

} // namespace

TEST_F(ChildStateStoreTest, SavedStateReadsBackEqualAndOnlyTheOwnerMayReadIt)
{
    store.save(sampleState());

    EXPECT_EQ(store.load(), sampleState());
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(store.url()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(store.url().endsWith(QStringLiteral("/child_state.json")));
}

TEST_F(ChildStateStoreTest, ResaveReplacesTheWholeFile)
{
    store.save(sampleState());
    store.save(ChildState());

    EXPECT_EQ(store.load(), ChildState());
    store.reset();
    EXPECT_FALSE(QFile::exists(store.url()));
}

TEST_F(ChildStateStoreTest, WithoutFileOrLegacyKeysTheDefaultsAreReturned)
{
    EXPECT_EQ(store.load(), ChildState());
}

// Rule b has no times and is dropped, so three rules become two in their old order. The night rule
// stays although it ends on the next day.
TEST_F(ChildStateStoreTest, WithoutFileTheScheduleOfEarlierVersionsIsTaken)
{
    const QJsonArray rules{
        QJsonObject{{"id", "a"}, {"name", "School"}, {"startTime", "08:00"}, {"endTime", "11:00"}},
        QJsonObject{{"id", "b"}, {"name", "No times"}},
        QJsonObject{{"id", "c"}, {"name", "Night"}, {"startTime", "21:00"}, {"endTime", "06:00"}},
    };
    storeLegacyRules(rules, 7);

    const ChildState state = store.load();

    ASSERT_EQ(state.scheduleRules.size(), 2);
    EXPECT_EQ(state.scheduleRules[0].id, QStringLiteral("a"));
    EXPECT_EQ(state.scheduleRules[1].id, QStringLiteral("c"));
    EXPECT_EQ(state.policyVersion, 7);
}

TEST_F(ChildStateStoreTest, ALegacyScheduleThatIsNoListOfObjectsGivesTheDefaults)
{
    // One value is an object and the other a list of numbers. The version 7 must be discarded too,
    // or the result would differ from the defaults.
    for (const QJsonValue &rules : {QJsonValue(QJsonObject{{"id", "a"}}), QJsonValue(QJsonArray{1, 2})}) {
        storeLegacyRules(rules, 7);
        EXPECT_EQ(store.load(), ChildState());
    }
    settings.setString(SettingsKeys::legacyDeviceScheduleRules, QStringLiteral("not json"));
    EXPECT_EQ(store.load(), ChildState());
}

TEST_F(ChildStateStoreTest, AnUnreadableFileIsKeptAsideLoggedAndReadAsMissing)
{
    const QByteArray corrupt = R"({"paused": tr)";
    writeFile(corrupt);
    storeLegacyRules(QJsonArray{QJsonObject{{"id", "a"}, {"startTime", "08:00"}, {"endTime", "09:00"}}}, 3);

    const ChildState state = store.load();

    EXPECT_EQ(state.scheduleRules.size(), 1);
    EXPECT_EQ(state.policyVersion, 3);
    EXPECT_FALSE(QFile::exists(store.url()));
    EXPECT_EQ(fileBytes(store.url() + QStringLiteral(".corrupt")), corrupt);
    Diag::flush();
    EXPECT_TRUE(fileBytes(Diag::logFile()).contains("STATE_UNREADABLE"));
}

TEST_F(ChildStateStoreTest, AStoredStateMissingAKeyIsUnreadable)
{
    QJsonObject stored = sampleState().toJson();
    // The file is still valid JSON, but one absent key rejects it whole; the other fields are not
    // salvaged.
    stored.remove(QStringLiteral("paused"));
    writeFile(QJsonDocument(stored).toJson());

    EXPECT_EQ(store.load(), ChildState());
    EXPECT_TRUE(QFile::exists(store.url() + QStringLiteral(".corrupt")));
}

TEST_F(ChildStateStoreTest, ASaveThatCannotBeWrittenKeepsTheLastGoodFile)
{
    ASSERT_EQ(store.save(sampleState()), std::nullopt);
    const QByteArray good = fileBytes(store.url());
    std::optional<QString> failure;
    {
        // The limit holds for the whole process, including the log file, so waiting log lines are
        // written out first.
        Diag::flush();
        const FullDisk fullDisk(16);
        failure = store.save(ChildState());
    }

    EXPECT_NE(failure, std::nullopt);
    EXPECT_EQ(fileBytes(store.url()), good);
    EXPECT_EQ(QDir(paths.appDataDir()).entryList(QDir::Files), QStringList{QStringLiteral("child_state.json")})
        << "the temporary file was left behind";
}

// Three attempts fail, two stores and one retry, but only one failure is logged. Once the folder
// is gone the next retry writes version 10, the latest state, and no timer remains.
TEST_F(ChildStateStoreTest, AFailedSaveIsLoggedOnceAndRetriedWithTheLatestState)
{
    Platform::VirtualTime time;
    ChildStateModel model(settings, paths, time);
    // A folder in the file's place: like a folder that cannot be written,
    // nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(store.url()));
    const qsizetype failuresBefore = logged("STATE_SAVE_FAILED");

    model.store(sampleState());
    ChildState latest = sampleState();
    latest.policyVersion = 10;
    model.store(latest);
    time.advance(ChildStateModel::retryInterval);
    EXPECT_EQ(logged("STATE_SAVE_FAILED"), failuresBefore + 1);

    ASSERT_TRUE(QDir(store.url()).removeRecursively());
    const qsizetype savedBefore = logged("STATE_SAVED");
    time.advance(ChildStateModel::retryInterval);
    EXPECT_EQ(store.load(), latest);
    EXPECT_EQ(logged("STATE_SAVED"), savedBefore + 1);
    EXPECT_EQ(time.activeTimerCount(), 0);
}

/*
 * Checks ChildStateStore by writing states, files and settings keys and comparing what load()
 * returns with whole ChildState values. A readable file gives back the saved state. Without a
 * usable one, load() falls back to the legacy schedule keys in settings, and to a default
 * ChildState when these are absent or malformed. GoogleTest builds the fixture anew for each test,
 * so settings filled in one test do not reach the next.
 */
#include "Child/childstatestore.h"

#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesettings.h"
#include "base/diag.h"
#include "base/settingskeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ChildStateStoreTest : public ::testing::Test
{
protected:
    // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
    // without stopping the test.
    QByteArray fileBytes(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // ASSERT_TRUE returns only from this helper, not from the calling test. The QFile closes on
    // return, so the bytes are written out before load() reads them.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(store.url());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Takes any JSON value, not just an array, so that a test can also store a schedule of the
    // wrong shape.
    void storeLegacyRules(const QJsonValue &rules, qint64 version)
    {
        settings.setString(SettingsKeys::legacyDeviceScheduleRules,
                           QString::fromUtf8(QJsonDocument::fromVariant(rules.toVariant()).toJson()));
        settings.setInteger(SettingsKeys::legacyDevicePolicyVersion, version);
    }

    Platform::FakeSettings settings;
    Platform::FakePaths paths;
    // Declared last because members are initialised in order and the store is built from the two
    // above.
    ChildStateStore store{settings, paths};
};

ChildState sampleState()
{
    ChildState state;
    state.manualLock = true;
    state.parentLock = true;
    // A quarter is exact in binary floating point, so the round trip can be compared for equality
    // and still reveal a lost fraction.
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
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(store.url()).constData(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // others.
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

TEST_F(ChildStateStoreTest, WithoutFileTheScheduleOfEarlierVersionsIsTaken)
{
    const QJsonArray rules{
        QJsonObject{{"id", "a"}, {"name", "School"}, {"startTime", "08:00"}, {"endTime", "11:00"}},
        QJsonObject{{"id", "b"}, {"name", "No times"}},
        QJsonObject{{"id", "c"}, {"name", "Night"}, {"startTime", "21:00"}, {"endTime", "06:00"}},
    };
    storeLegacyRules(rules, 7);

    const ChildState state = store.load();

    // Rule b has no times and is dropped. Rule c stays although it ends earlier in the day than it
    // starts, and the order is kept.
    ASSERT_EQ(state.scheduleRules.size(), 2);
    EXPECT_EQ(state.scheduleRules[0].id, QStringLiteral("a"));
    EXPECT_EQ(state.scheduleRules[1].id, QStringLiteral("c"));
    EXPECT_EQ(state.policyVersion, 7);
}

TEST_F(ChildStateStoreTest, ALegacyScheduleThatIsNoListOfObjectsGivesTheDefaults)
{
    // First an object in place of the list, then a list of numbers. Version 7 is stored each time,
    // yet the result must equal a plain default state.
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
    // This file is valid JSON, unlike the truncated one above, but one absent key is enough to
    // have it set aside. No legacy keys are stored, so the defaults come back.
    QJsonObject stored = sampleState().toJson();
    stored.remove(QStringLiteral("paused"));
    writeFile(QJsonDocument(stored).toJson());

    EXPECT_EQ(store.load(), ChildState());
    EXPECT_TRUE(QFile::exists(store.url() + QStringLiteral(".corrupt")));
}

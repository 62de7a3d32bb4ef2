#include "Child/childstatestore.h"

#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesettings.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A state with every field set, so that its file holds every kind of value.
ChildState fullState()
{
    ChildState state;
    state.paused = true;
    state.manualLock = true;
    state.suppressedScheduleKey = QStringLiteral("r1@2025-12-15");
    state.tempAllowedUntil = Date(786'000'000.25);
    state.restrictionMode = QStringLiteral("allowlist");
    state.managedApps = QStringList{QStringLiteral("org.example.game"), QStringLiteral("com.example.chat")};
    state.scheduleRules = {ScheduleRule{QStringLiteral("r1"),
                                        QStringLiteral("Bedtime"),
                                        QStringLiteral("21:00"),
                                        QStringLiteral("07:00"),
                                        {1, 2, 3, 4, 5},
                                        true}};
    state.policyVersion = 12;
    state.lastLockCommandEpoch = 1'765'800'000;
    state.processed.insert(QStringLiteral("cmd-1"), {QStringLiteral("APPLIED"), QStringLiteral("ok"), Date(1.5)});
    state.lastServerLimit = false;
    state.parentLock = true;
    state.otherModeApps = QStringList{QStringLiteral("org.example.paint")};
    return state;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A file cut short by a crash or a full disk, at any length, reads as the
// defaults and is kept aside byte for byte; a new save then starts afresh.
TEST(ChildStateTruncation, EveryCutReadsAsDefaultsAndIsKeptAside)
{
    Platform::FakeSettings settings;
    Platform::FakePaths paths;
    const ChildStateStore store(settings, paths);
    store.save(fullState());
    const QByteArray whole = fileBytes(store.url());
    ASSERT_EQ(store.load(), fullState());
    const QString kept = store.url() + QStringLiteral(".corrupt");

    for (qsizetype length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray cut = whole.first(length);
        // What the last load kept aside is never written over.
        QFile::remove(kept);
        QFile file(store.url());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(cut), length);
        file.close();

        EXPECT_EQ(store.load(), ChildState());
        EXPECT_FALSE(QFile::exists(store.url()));
        EXPECT_EQ(fileBytes(kept), cut);
    }

    store.save(fullState());
    EXPECT_EQ(store.load(), fullState());
}

/*
 * Drives the function that decides, for one moment, which reminder to show, which keys to record,
 * when to wake next and how many seconds are left. It takes the target break, the settings and the
 * keys already recorded. The keys it returns go into MirukFiredStore, whose set is passed to the
 * next evaluation, and that loop keeps a reminder from showing twice.
 */
#include "mascot/mirukreminderengine.h"
#include "mascot/mirukfiredstore.h"

#include <gtest/gtest.h>

namespace {

// Times in the cases are offsets in seconds from this moment, negative before the break.
constexpr qint64 lockAt = 1'765'800'000;
const MirukTarget target{lockAt, QStringLiteral("sched@1765800000")};

QStringList keysFor(const QList<int> &milestones)
{
    QStringList keys;
    for (int minutes : milestones)
        keys.append(MirukReminderEngine::key(target.revision, minutes));
    return keys;
}

// A wake offset of 0 means waking at the lock moment, while an empty one means no further wake.
MirukDecision decision(std::optional<int> fire, const QList<int> &marked, std::optional<qint64> wakeOffset,
                       qint64 secondsLeft)
{
    return {fire, keysFor(marked), wakeOffset ? std::optional(lockAt + *wakeOffset) : std::nullopt, secondsLeft};
}

} // namespace

TEST(MirukReminderEngine, KeyJoinsRevisionAndMilestone)
{
    EXPECT_EQ(MirukReminderEngine::key(u"temp@42"_qs, 5), u"temp@42#5"_qs);
}

// One standard break (10, 5, 1 and 0 minutes before), evaluated the way the
// reminder scheduler does: prune the stored reminders, evaluate, record what
// the decision marks. The store goes through its stored form at every step,
// as across a restart.
TEST(MirukReminderEngine, WalksThroughOneBreak)
{
    struct Step
    {
        qint64 offset;
        MirukDecision expected;
    };
    // At -200 the 10 and 5 minute marks (-600 and -300) have passed; 10 is recorded already, so 5
    // shows, both are marked, and the next wake is at -60. At 91 the 90 seconds of grace are over,
    // so nothing is marked any more.
    const Step steps[] = {
        {-700, decision({}, {}, -600, 700)},
        {-601, decision({}, {}, -600, 601)},
        {-600, decision(10, {10}, -300, 600)},
        // Again within the same second: recorded, not shown twice.
        {-600, decision({}, {10}, -300, 600)},
        {-200, decision(5, {10, 5}, -60, 200)},
        {-30, decision(1, {10, 5, 1}, 0, 30)},
        // The lock moment itself: nothing further to wake for.
        {0, decision(0, {10, 5, 1, 0}, {}, 0)},
        {60, decision({}, {10, 5, 1, 0}, {}, -60)},
        {91, decision({}, {}, {}, -91)},
    };
    MirukFiredStore store;
    for (const Step &step : steps) {
        const qint64 now = lockAt + step.offset;
        // value() throws if the stored form cannot be read back, so a broken round trip ends the
        // test here.
        store = MirukFiredStore::decode(store.encode()).value();
        store.prune(now);
        const MirukDecision result
            = MirukReminderEngine::evaluate(now, target, MirukReminderSettings::standard(), store.set());
        EXPECT_EQ(result, step.expected) << "at lock " << step.offset;
        // Stored under the time of the break, not of the reminder, so the keys of one break expire
        // together.
        store.mark(result.markFired, target.lockAtEpoch);
    }
    const QStringList all = keysFor({10, 5, 1, 0});
    // The last step marked nothing, yet the keys from the earlier steps must still be there.
    EXPECT_EQ(store.set(), QSet<QString>(all.begin(), all.end()));

    // A day after the break its reminders are forgotten.
    store.prune(lockAt + 86399);
    EXPECT_EQ(store.keys.size(), 4);
    store.prune(lockAt + 86400);
    EXPECT_TRUE(store.keys.isEmpty());
}

TEST(MirukReminderEngine, Decisions)
{
    const MirukReminderSettings standard = MirukReminderSettings::standard();
    const MirukReminderSettings beforeOnly(true, {10, 5, 1});
    const MirukReminderSettings fewMinutes(true, {5, 2});
    const QSet<QString> none;
    struct Case
    {
        const char *what;
        qint64 offset;
        std::optional<MirukTarget> target;
        MirukReminderSettings settings;
        QSet<QString> fired;
        MirukDecision expected;
    };
    // Started at -30, the marks for 10, 5 and 1 are all due: only 1 shows, but all three are
    // recorded so the older ones cannot follow later. In "already shown" 10 is due and unrecorded,
    // yet it does not show in place of 5. Without a target, with reminders off or without
    // milestones, the decision stays at its default, including the seconds left.
    const Case cases[] = {
        {"no target", -30, std::nullopt, standard, none, {}},
        {"reminders off", -30, target, MirukReminderSettings::off(), none, {}},
        {"no milestones", -30, target, MirukReminderSettings(true, {}), none, {}},
        {"started late: only the latest due one shows", -30, target, standard, none, decision(1, {10, 5, 1}, 0, 30)},
        {"already shown", -200, target, standard, {keysFor({5}).constFirst()}, decision({}, {10, 5}, -60, 200)},
        {"last second of the grace", 90, target, standard, none, decision(0, {10, 5, 1, 0}, {}, -90)},
        {"after the grace", 91, target, standard, none, decision({}, {}, {}, -91)},
        // Once the break has begun no countdown is shown, only recorded.
        {"break begun, no 0 milestone", 5, target, beforeOnly, none, decision({}, {10, 5, 1}, {}, -5)},
        {"at the lock moment, no 0 milestone", 0, target, fewMinutes, none, decision({}, {5, 2}, {}, 0)},
        {"one second before the lock moment", -1, target, fewMinutes, none, decision(2, {5, 2}, {}, 1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MirukReminderEngine::evaluate(lockAt + c.offset, c.target, c.settings, c.fired), c.expected)
            << c.what;
    }
}

TEST(MirukReminderEngine, ExtremeMomentsSaturate)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const MirukReminderSettings standard = MirukReminderSettings::standard();
    const MirukDecision farAhead = MirukReminderEngine::evaluate(min, MirukTarget{max, u"temp@x"_qs}, standard, {});
    // The true distance does not fit in 64 bits and stops at the maximum. The wake is still exact:
    // 600 seconds before the lock moment, for the 10 minute milestone.
    EXPECT_EQ(farAhead, (MirukDecision{{}, {}, max - 600, max}));
    const MirukDecision longAgo = MirukReminderEngine::evaluate(max, MirukTarget{min, u"temp@y"_qs}, standard, {});
    // Far past the grace nothing is shown, marked or scheduled, and the seconds left stop at the
    // minimum.
    EXPECT_EQ(longAgo, (MirukDecision{{}, {}, {}, min}));
}

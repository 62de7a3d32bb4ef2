/*
 * Follows the record of reminders already dealt with, a map from reminder key to the epoch second
 * of its break, through marking, pruning and its stored JSON form.
 */
#include "mascot/mirukfiredstore.h"

#include <gtest/gtest.h>

TEST(MirukFiredStore, MarksAndPrunesBreaksADayOld)
{
    constexpr qint64 now = 1'765'800'000;
    MirukFiredStore store;
    // Exactly 86400 seconds old is dropped, 86399 is kept. Marking "sched@2#5" again below
    // replaces its old time, so it outlives "sched@2#10".
    store.mark({"sched@1#10", "sched@1#5"}, now - 86400);
    store.mark({"sched@2#10", "sched@2#5"}, now - 90000);
    store.mark({"temp@3#1"}, now - 86399);
    store.mark({"sched@2#5"}, now + 60);

    store.prune(now);
    EXPECT_EQ(store.keys, (QMap<QString, qint64>{{"sched@2#5", now + 60}, {"temp@3#1", now - 86399}}));
    EXPECT_EQ(store.set(), (QSet<QString>{"sched@2#5", "temp@3#1"}));

    // A clock far in the past keeps everything and does not overflow.
    store.prune(std::numeric_limits<qint64>::min());
    EXPECT_EQ(store.keys.size(), 2);
}

TEST(MirukFiredStore, StoredFormRoundTripsAndRejectsOtherShapes)
{
    MirukFiredStore store;
    store.mark({"temp@1765800000#0"}, 1'765'800'000);
    EXPECT_EQ(store.encode(), QByteArray(R"({"keys":{"temp@1765800000#0":1765800000}})"));
    EXPECT_EQ(MirukFiredStore::decode(store.encode()), store);
    EXPECT_EQ(MirukFiredStore::decode(R"({"keys":{}})"), MirukFiredStore());

    // One value that is not a whole number in range rejects the entire record, even beside a good
    // one.
    for (const char *bad : {"", "not json", "[]", "{}", R"({"keys":5})", R"({"keys":{"a":"1"}})",
                            R"({"keys":{"a":1.5}})", R"({"keys":{"a":1,"b":null}})", R"({"keys":{"a":1e300}})"})
        EXPECT_EQ(MirukFiredStore::decode(bad), std::nullopt) << bad;
}

/*
 * Checks the child's side of the tray against an unpaired agent: a status read marks the snapshot
 * as pairing, and asking for extra time reaches no service.
 */
#include "App/childstatusitem.h"

#include "app/agent/child/childharness.h"

#include <gtest/gtest.h>

TEST(ChildStatusItem, AnUnpairedAgentReadsAsWaitingForPairing)
{
    ChildHarness h;
    ChildController &child = h.makeLoaded();
    StatusMenuSnapshot snapshot;
    ChildStatusItem::read(child, snapshot);
    EXPECT_TRUE(snapshot.childPairing);
    EXPECT_FALSE(snapshot.connected);
    EXPECT_FALSE(snapshot.solo);
}

TEST(ChildStatusItem, AskingWithoutANotePostsAnEmptyBody)
{
    ChildHarness h;
    ChildController &child = h.makeLoaded(); // unpaired: the agent sends nothing
    h.run(ChildStatusItem::askExtra(&child));
    EXPECT_TRUE(h.requests(u"/api/v1/devices/extra-time"_qs).isEmpty());
    const auto posted = h.notifier.posted();
    ASSERT_FALSE(posted.isEmpty());
    // No note was published, so the body is empty; the notification itself must still appear.
    EXPECT_EQ(child.published().extraTimeNote(), std::nullopt);
    EXPECT_EQ(posted.last(), (Platform::FakeNotifier::Posted{u"ask"_qs, u"Carmadel"_qs, QString()}));
}

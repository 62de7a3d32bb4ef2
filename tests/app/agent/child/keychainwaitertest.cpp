#include "Child/keychainwaiter.h"

#include "Platform/fake/fakesecurestore.h"
#include "Platform/fake/virtualtime.h"

#include <gtest/gtest.h>

namespace {

const QString account = QStringLiteral("device-secret");

class KeychainWaiterTest : public ::testing::Test
{
protected:
    KeychainWaiterTest()
    {
        store.setStored(account, QStringLiteral("s3cret"));
        store.setUnavailable(true);
        QCoro::waitFor(store.load({account}, Platform::SecureStore::Prompt::never));
    }

    Platform::VirtualTime time;
    Platform::FakeSecureStore store;
    KeychainWaiter waiter{store, time};
    int answers = 0;
};

} // namespace

TEST_F(KeychainWaiterTest, ReadsAgainWithAGrowingPauseUntilTheKeychainAnswers)
{
    ASSERT_TRUE(waiter.unavailable({account}));
    waiter.wait({account}, [this] { ++answers; });
    const double pauses[] = {5, 10, 20, 40, 80, 160, 300, 300};
    for (const double pause : pauses) {
        ASSERT_EQ(time.nextDue(), pause);
        time.advance(pause);
        EXPECT_EQ(answers, 0);
    }
    store.setUnavailable(false);
    time.advance(300);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(waiter.isWaiting());
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret"));
    EXPECT_EQ(time.activeTimerCount(), 0);
}

TEST_F(KeychainWaiterTest, AWaitGivenUpCallsNothing)
{
    waiter.wait({account}, [this] { ++answers; });
    store.setUnavailable(false);
    waiter.stop();
    time.advance(600);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(time.activeTimerCount(), 0);
    EXPECT_EQ(store.loadCount(), 1);
}

// The user is asked to unlock the keychain once; then the waiter follows the
// keychain's word that it opened, without waiting for the next pause.
TEST_F(KeychainWaiterTest, PromptsOnceAndReadsAsSoonAsTheKeychainOpens)
{
    waiter.wait({account}, [this] { ++answers; });
    time.advance(KeychainWaiter::pauseBefore(0));
    time.advance(KeychainWaiter::pauseBefore(1));
    EXPECT_EQ(store.promptingLoads(), 1);
    EXPECT_EQ(answers, 0);

    store.open();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(store.promptingLoads(), 1);
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret"));
    EXPECT_EQ(time.activeTimerCount(), 0);
    // Opened again later, with no wait under way: nothing is read.
    const int loads = store.loadCount();
    store.open();
    EXPECT_EQ(store.loadCount(), loads);
}

// A keychain that keeps saying that it opened while it still does not answer
// is read no more often than growing pauses allow; once it answers, it is
// read within the pause.
TEST_F(KeychainWaiterTest, AKeychainThatKeepsSayingItOpenedIsReadWithGrowingPauses)
{
    waiter.wait({account}, [this] { ++answers; });
    const int before = store.loadCount();
    for (int second = 0; second < 20 * 60; ++second) {
        store.tellOpened();
        time.advance(1);
    }
    EXPECT_EQ(answers, 0);
    // Twenty minutes: the pauses' reads and as many brought on by its word.
    EXPECT_LE(store.loadCount() - before, 2 * 11);
    store.open();
    time.advance(KeychainWaiter::pauseBefore(10));
    EXPECT_EQ(answers, 1);
}

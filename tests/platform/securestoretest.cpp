#include "Platform/fake/fakesecurestore.h"
#include "Platform/linux/qtkeychainsecurestore.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

#include <gtest/gtest.h>

using ItemState = Platform::SecureStore::ItemState;

namespace {
bool secretServiceRuns()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}
}

// The test run starts a private, unlocked keyring (scripts/test); without one
// the store must fall back to "nothing stored" and refused writes.
TEST(QtKeychainSecureStore, WritesReadsAndDeletesThroughTheSecretService)
{
    const QString account = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Platform::QtKeychainSecureStore store;
    QCoro::waitFor(store.load({account}));
    EXPECT_EQ(store.get(account), std::nullopt);

    const bool written = QCoro::waitFor(store.set(QStringLiteral("s3cret-ç"), account));
    if (!secretServiceRuns()) {
        // No keychain is not the same as an empty one.
        EXPECT_EQ(store.itemState(account), ItemState::unavailable);
        EXPECT_FALSE(written);
        EXPECT_EQ(store.get(account), std::nullopt);
        return;
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(store.itemState(account), ItemState::found);

    Platform::QtKeychainSecureStore restarted;
    QCoro::waitFor(restarted.load({account}));
    EXPECT_EQ(restarted.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(restarted.itemState(account), ItemState::found);

    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
    EXPECT_EQ(restarted.get(account), std::nullopt);
    Platform::QtKeychainSecureStore reread;
    QCoro::waitFor(reread.load({account}));
    EXPECT_EQ(reread.itemState(account), ItemState::notFound);
    // Deleting what is not there is no failure.
    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
}

TEST(FakeSecureStore, AFailedWriteKeepsTheOldValue)
{
    Platform::FakeSecureStore store;
    store.setStored(QStringLiteral("device-secret"), QStringLiteral("old"));
    QCoro::waitFor(store.load({QStringLiteral("device-secret")}));
    store.setFailsWrites(true);
    EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("new"), QStringLiteral("device-secret"))));
    EXPECT_EQ(store.get(QStringLiteral("device-secret")), QStringLiteral("old"));
}

TEST(FakeSecureStore, AnUnavailableKeychainIsNotAnEmptyOne)
{
    const QString account = QStringLiteral("device-secret");
    Platform::FakeSecureStore store;
    store.setStored(account, QStringLiteral("kept"));
    store.setUnavailable(true);
    QCoro::waitFor(store.load({account}));
    EXPECT_EQ(store.get(account), std::nullopt);
    EXPECT_EQ(store.itemState(account), ItemState::unavailable);
    EXPECT_FALSE(QCoro::waitFor(store.set(QStringLiteral("new"), account)));

    store.setUnavailable(false);
    QCoro::waitFor(store.load({account, QStringLiteral("other")}));
    EXPECT_EQ(store.get(account), QStringLiteral("kept"));
    EXPECT_EQ(store.itemState(account), ItemState::found);
    EXPECT_EQ(store.itemState(QStringLiteral("other")), ItemState::notFound);
}

#include "Platform/fake/fakesecurestore.h"
#include "Platform/linux/qtkeychainsecurestore.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

#include <gtest/gtest.h>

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
        EXPECT_FALSE(written);
        EXPECT_EQ(store.get(account), std::nullopt);
        return;
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret-ç"));

    Platform::QtKeychainSecureStore restarted;
    QCoro::waitFor(restarted.load({account}));
    EXPECT_EQ(restarted.get(account), QStringLiteral("s3cret-ç"));

    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
    EXPECT_EQ(restarted.get(account), std::nullopt);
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

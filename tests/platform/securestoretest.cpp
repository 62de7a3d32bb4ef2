#include "privatebus.h"

#include "Platform/linux/qtkeychainsecurestore.h"
#include "Platform/linux/secretserviceitems.h"

#include <QCoro/QCoroTask>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using ItemState = Platform::SecureStore::ItemState;
using Prompt = Platform::SecureStore::Prompt;

namespace {

const QString secretService = QString::fromLatin1(Platform::SecretServiceItems::serviceName);

bool secretServiceRuns(const QDBusConnection &bus)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(secretService);
}

QString newAccount()
{
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A keyring of this test's own: gnome-keyring-daemon on a private session
// bus, unlocked with a password, with no prompter to show an unlock dialog
// (as on a desktop whose prompt nobody can answer). The keychain library
// of this process talks to it.
class PrivateKeyring
{
public:
    PrivateKeyring()
    {
        if (!m_bus.isRunning() || !m_home.isValid())
            return;
        m_connection = m_bus.connect(QStringLiteral("keyring-test"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        m_daemon.write("carmadel-tests");
        m_daemon.closeWriteChannel();
        // The daemon is another process: its name shows when it is ready.
        if (!QTest::qWaitFor([this] { return secretServiceRuns(m_connection); }, 20000))
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    }
    ~PrivateKeyring()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }

    bool runs() const { return secretServiceRuns(m_connection); }
    QDBusConnection connection() const { return m_connection; }

    // Locks every collection that holds the item, through the service's own
    // Lock call, which needs no prompt.
    bool lockCollectionOf(const QString &account)
    {
        QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
        search << QVariant::fromValue(Platform::QtKeychainSecureStore::attributesOf(account));
        const QDBusMessage found = m_connection.call(search);
        if (found.type() != QDBusMessage::ReplyMessage)
            return false;
        QList<QDBusObjectPath> collections;
        for (const QDBusObjectPath &item : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)))
            collections.append(QDBusObjectPath(item.path().section(u'/', 0, -2)));
        if (collections.isEmpty())
            return false;
        QDBusMessage lock = serviceCall(QStringLiteral("Lock"));
        lock << QVariant::fromValue(collections);
        return m_connection.call(lock).type() == QDBusMessage::ReplyMessage;
    }

private:
    static QDBusMessage serviceCall(const QString &method)
    {
        return QDBusMessage::createMethodCall(secretService,
                                              QString::fromLatin1(Platform::SecretServiceItems::servicePath),
                                              QString::fromLatin1(Platform::SecretServiceItems::serviceInterface),
                                              method);
    }

    PrivateBus m_bus;
    QTemporaryDir m_home;
    QDBusConnection m_connection{QString()};
    QProcess m_daemon;
};

} // namespace

// The test run starts a private, unlocked keyring (scripts/test); without one
// the store must fall back to "nothing stored" and refused writes.
TEST(QtKeychainSecureStore, WritesReadsAndDeletesThroughTheSecretService)
{
    const QString account = newAccount();
    Platform::QtKeychainSecureStore store;
    QCoro::waitFor(store.load({account}, Prompt::never));
    EXPECT_EQ(store.get(account), std::nullopt);
    const ItemState before = store.itemState(account);

    const bool written = QCoro::waitFor(store.set(QStringLiteral("s3cret-ç"), account));
    if (!secretServiceRuns(QDBusConnection::sessionBus())) {
        // No keychain is not the same as an empty one.
        EXPECT_EQ(store.itemState(account), ItemState::unavailable);
        EXPECT_FALSE(written);
        EXPECT_EQ(store.get(account), std::nullopt);
        return;
    }
    EXPECT_EQ(before, ItemState::notFound);
    ASSERT_TRUE(written);
    EXPECT_EQ(store.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(store.itemState(account), ItemState::found);

    Platform::QtKeychainSecureStore restarted;
    QCoro::waitFor(restarted.load({account}, Prompt::never));
    EXPECT_EQ(restarted.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(restarted.itemState(account), ItemState::found);

    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
    EXPECT_EQ(restarted.get(account), std::nullopt);
    Platform::QtKeychainSecureStore reread;
    QCoro::waitFor(reread.load({account}, Prompt::never));
    EXPECT_EQ(reread.itemState(account), ItemState::notFound);
    // Deleting what is not there is no failure.
    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
}

// A locked keyring (autologin, fingerprint login) holds the item all the
// same: whether or not a prompt may be shown, the item is unavailable, never
// missing, and a prompt nobody can answer is waited for a bounded time only.
TEST(QtKeychainSecureStore, AnItemOfALockedKeyringIsUnavailableNotMissing)
{
    PrivateKeyring keyring;
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    const QString missing = newAccount();
    const std::chrono::seconds promptWait{3};
    Platform::QtKeychainSecureStore writer(keyring.connection(), promptWait);
    ASSERT_TRUE(QCoro::waitFor(writer.set(QStringLiteral("kept"), account)));
    ASSERT_TRUE(keyring.lockCollectionOf(account));

    for (const Prompt prompt : {Prompt::never, Prompt::allowed}) {
        Platform::QtKeychainSecureStore reader(keyring.connection(), promptWait);
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(reader.load({account, missing}, prompt));
        EXPECT_LT(elapsed.elapsed(), 2 * std::chrono::milliseconds(promptWait).count());
        EXPECT_EQ(reader.itemState(account), ItemState::unavailable);
        EXPECT_EQ(reader.get(account), std::nullopt);
        EXPECT_EQ(reader.itemState(missing), ItemState::notFound);
    }
}

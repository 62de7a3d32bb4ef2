#include "fakekwalletd.h"
#include "privatebus.h"

#include "Platform/linux/keychain/dbussecurestore.h"
#include "Platform/linux/keychain/keychainchoice.h"
#include "Platform/linux/keychain/secretprompt.h"
#include "Platform/linux/keychain/kwalletkeychain.h"
#include "Platform/linux/keychain/secretservicekeychain.h"
#include "Platform/linux/keychain/secretserviceitems.h"
#include "Platform/linux/keychain/secretsession.h"

#include <QCoro/QCoroTask>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

QProcessEnvironment gnome()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    return environment;
}

QString newAccount()
{
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A keyring of this test's own: gnome-keyring-daemon on a private session
// bus, unlocked with a password, with no prompter to show an unlock dialog
// (as on a desktop whose prompt nobody can answer).
class PrivateKeyring
{
public:
    PrivateKeyring()
    {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        qDBusRegisterMetaType<Platform::SecretValue>();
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
        search << QVariant::fromValue(Platform::SecretServiceKeychain::searchAttributes(account));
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

    // What the Qt keychain library stored for a text item (read off a real
    // keyring): its label, its attributes and a text/plain secret, in the
    // default collection.
    bool storeAsTheQtKeychainLibraryDid(const QString &account, const QString &value)
    {
        const QVariantMap properties{
            {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("com.carmadel.mac.auth")},
            {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
             QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), QStringLiteral("com.carmadel.mac.auth")},
                                                        {QStringLiteral("type"), QStringLiteral("plaintext")},
                                                        {QStringLiteral("user"), account},
                                                        {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}})},
        };
        const Platform::SecretValue secret{plainSession(), {}, value.toUtf8(), QStringLiteral("text/plain")};
        QDBusMessage create = QDBusMessage::createMethodCall(secretService,
                                                             QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                             QStringLiteral("org.freedesktop.Secret.Collection"),
                                                             QStringLiteral("CreateItem"));
        create << properties << QVariant::fromValue(secret) << false;
        return m_connection.call(create).type() == QDBusMessage::ReplyMessage;
    }

    QList<QDBusObjectPath> itemsOf(const QString &account)
    {
        QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
        search << QVariant::fromValue(Platform::SecretServiceKeychain::searchAttributes(account));
        const QDBusMessage found = m_connection.call(search);
        return found.type() == QDBusMessage::ReplyMessage
                   ? qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0))
                   : QList<QDBusObjectPath>();
    }

    QVariant property(const QDBusObjectPath &item, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(secretService, item.path(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Item") << name;
        const QDBusMessage reply = m_connection.call(get);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant()
                   : QVariant();
    }

    // The secret as any client reads it, through a session without encryption.
    Platform::SecretValue secretOf(const QDBusObjectPath &item)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(secretService, item.path(),
                                                          QStringLiteral("org.freedesktop.Secret.Item"),
                                                          QStringLiteral("GetSecret"));
        get << QVariant::fromValue(plainSession());
        const QDBusMessage reply = m_connection.call(get);
        return reply.type() == QDBusMessage::ReplyMessage ? qdbus_cast<Platform::SecretValue>(reply.arguments().at(0))
                                                          : Platform::SecretValue();
    }

private:
    QDBusObjectPath plainSession()
    {
        QDBusMessage open = serviceCall(QStringLiteral("OpenSession"));
        open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage reply = m_connection.call(open);
        return reply.type() == QDBusMessage::ReplyMessage ? qvariant_cast<QDBusObjectPath>(reply.arguments().at(1))
                                                          : QDBusObjectPath();
    }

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
TEST(DBusSecureStore, WritesReadsAndDeletesThroughTheSecretService)
{
    const QString account = newAccount();
    Platform::DBusSecureStore store;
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

    Platform::DBusSecureStore restarted;
    QCoro::waitFor(restarted.load({account}, Prompt::never));
    EXPECT_EQ(restarted.get(account), QStringLiteral("s3cret-ç"));
    EXPECT_EQ(restarted.itemState(account), ItemState::found);

    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
    EXPECT_EQ(restarted.get(account), std::nullopt);
    Platform::DBusSecureStore reread;
    QCoro::waitFor(reread.load({account}, Prompt::never));
    EXPECT_EQ(reread.itemState(account), ItemState::notFound);
    // Deleting what is not there is no failure.
    EXPECT_TRUE(QCoro::waitFor(restarted.set(std::nullopt, account)));
}

// A locked keyring (autologin, fingerprint login) holds the item all the
// same: whether or not a prompt may be shown, the item is unavailable, never
// missing, and a prompt nobody can answer is waited for a bounded time only.
TEST(DBusSecureStore, AnItemOfALockedKeyringIsUnavailableNotMissing)
{
    PrivateKeyring keyring;
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    const QString missing = newAccount();
    const std::chrono::seconds promptWait{3};
    Platform::DBusSecureStore writer(keyring.connection(), gnome(), promptWait);
    ASSERT_TRUE(QCoro::waitFor(writer.set(QStringLiteral("kept"), account)));
    ASSERT_TRUE(keyring.lockCollectionOf(account));

    for (const Prompt prompt : {Prompt::never, Prompt::allowed}) {
        Platform::DBusSecureStore reader(keyring.connection(), gnome(), promptWait);
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(reader.load({account, missing}, prompt));
        EXPECT_LT(elapsed.elapsed(), 2 * std::chrono::milliseconds(promptWait).count());
        EXPECT_EQ(reader.itemState(account), ItemState::unavailable);
        EXPECT_EQ(reader.get(account), std::nullopt);
        EXPECT_EQ(reader.itemState(missing), ItemState::notFound);
    }
}

// Items stored before by the Qt keychain library are read, and a write
// replaces them in place: one item, laid out as before, holding the new value.
// Secrets travel encrypted between the service and this store.
TEST(SecretServiceKeychain, ReadsAndReplacesTheItemTheQtKeychainLibraryLeft)
{
    PrivateKeyring keyring;
    if (!keyring.runs())
        GTEST_SKIP() << "gnome-keyring-daemon does not run here";
    const QString account = newAccount();
    ASSERT_TRUE(keyring.storeAsTheQtKeychainLibraryDid(account, QStringLiteral("before-ç")));
    const QList<QDBusObjectPath> before = keyring.itemsOf(account);
    ASSERT_EQ(before.size(), 1);
    const QVariant label = keyring.property(before.first(), QStringLiteral("Label"));
    const QVariant attributes = keyring.property(before.first(), QStringLiteral("Attributes"));

    Platform::SecretServiceKeychain keychain(keyring.connection());
    const Platform::Keychain::Item read = QCoro::waitFor(keychain.read(account, Prompt::never));
    EXPECT_EQ(read.state, ItemState::found);
    EXPECT_EQ(read.value, QStringLiteral("before-ç"));

    ASSERT_TRUE(QCoro::waitFor(keychain.write(account, QStringLiteral("after"))));
    const QList<QDBusObjectPath> after = keyring.itemsOf(account);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(keyring.property(after.first(), QStringLiteral("Label")), label);
    using Attributes = QMap<QString, QString>;
    EXPECT_EQ(qdbus_cast<Attributes>(keyring.property(after.first(), QStringLiteral("Attributes"))),
              qdbus_cast<Attributes>(attributes));
    const Platform::SecretValue stored = keyring.secretOf(after.first());
    EXPECT_EQ(stored.value, QByteArray("after"));
    EXPECT_EQ(stored.contentType, QStringLiteral("text/plain"));
}

namespace {
// A Secret Service that takes calls and never answers them, as a hung
// keyring daemon does.
class SilentSecretService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public Q_SLOTS:
    QList<QDBusObjectPath> SearchItems(const QMap<QString, QString> &, const QDBusMessage &message,
                                       QList<QDBusObjectPath> &)
    {
        message.setDelayedReply(true);
        return {};
    }
};
} // namespace

TEST(SecretServiceKeychain, AServiceThatDoesNotAnswerLeavesItemsUnavailable)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection serviceSide = bus.connect(QStringLiteral("silent-service"));
    SilentSecretService service;
    ASSERT_TRUE(serviceSide.registerObject(QString::fromLatin1(Platform::SecretServiceItems::servicePath), &service,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide.registerService(secretService));

    Platform::SecretServiceKeychain keychain(bus.connect(QStringLiteral("silent-client")));
    QElapsedTimer elapsed;
    elapsed.start();
    for (const Prompt prompt : {Prompt::never, Prompt::allowed})
        EXPECT_EQ(QCoro::waitFor(keychain.read(newAccount(), prompt)).state, ItemState::unavailable);
    EXPECT_LT(elapsed.elapsed(), 10000);
}

namespace {
// A prompt of the Secret Service as the user answers it: shown by Prompt(),
// its answer sent as the Completed signal, before or after the call's reply,
// or never.
class FakeSecretPrompt : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Prompt")
public:
    enum class User { completes, dismisses, answersBeforeTheReply, neverAnswers };
    static constexpr const char *path = "/org/freedesktop/secrets/prompt/u1";

    FakeSecretPrompt(QDBusConnection connection, User user)
        : m_connection(std::move(connection))
        , m_user(user)
    {
    }

    int dismissals = 0;

public Q_SLOTS:
    void Prompt(const QString &)
    {
        if (m_user == User::answersBeforeTheReply)
            complete(false);
        else if (m_user != User::neverAnswers)
            QTimer::singleShot(10, this, [this] { complete(m_user == User::dismisses); });
    }
    void Dismiss() { ++dismissals; }

private:
    void complete(bool dismissed)
    {
        QDBusMessage completed = QDBusMessage::createSignal(QString::fromLatin1(path),
                                                            QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                            QStringLiteral("Completed"));
        completed << dismissed << QVariant::fromValue(QDBusVariant(QString()));
        m_connection.send(completed);
    }

    QDBusConnection m_connection;
    const User m_user;
};
} // namespace

// A prompt is shown and its answer awaited: completed or not, and one nobody
// answers is dismissed once the wait is over.
TEST(SecretPrompt, TellsTheUsersAnswerAndDismissesAnUnansweredPrompt)
{
    using User = FakeSecretPrompt::User;
    const struct
    {
        User user;
        bool completed;
    } cases[] = {
        {User::completes, true},
        {User::answersBeforeTheReply, true},
        {User::dismisses, false},
        {User::neverAnswers, false},
    };
    for (const auto &test : cases) {
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        QDBusConnection serviceSide = bus.connect(QStringLiteral("prompt-service"));
        FakeSecretPrompt prompt(serviceSide, test.user);
        ASSERT_TRUE(serviceSide.registerObject(QString::fromLatin1(FakeSecretPrompt::path), &prompt,
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceSide.registerService(secretService));

        const bool completed = QCoro::waitFor(Platform::SecretPrompt::run(
            bus.connect(QStringLiteral("prompt-client")), QDBusObjectPath(QString::fromLatin1(FakeSecretPrompt::path)),
            std::chrono::milliseconds(500)));
        EXPECT_EQ(completed, test.completed) << int(test.user);
        if (test.user == User::neverAnswers)
            EXPECT_TRUE(QTest::qWaitFor([&] { return prompt.dismissals == 1; }, 5000));
        else
            EXPECT_EQ(prompt.dismissals, 0);
    }
    // Nothing to ask.
    EXPECT_TRUE(QCoro::waitFor(Platform::SecretPrompt::run(QDBusConnection(QString()),
                                                           QDBusObjectPath(QStringLiteral("/")),
                                                           std::chrono::milliseconds(0))));
}

TEST(KeychainChoice, APlasma5SessionIsToldFromTheDesktopsVariables)
{
    const struct
    {
        QStringList variables;
        bool plasma5;
    } cases[] = {
        {{"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5"}, true},
        {{"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=6"}, false},
        {{"XDG_CURRENT_DESKTOP=GNOME", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, false},
        {{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "DESKTOP_SESSION=kde", "KDE_SESSION_VERSION=5"}, true},
        {{"DESKTOP_SESSION=gnome", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, false},
        {{"DESKTOP_SESSION=xfce", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, false},
        {{"GNOME_DESKTOP_SESSION_ID=this-is-deprecated", "KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, false},
        {{"KDE_FULL_SESSION=true", "KDE_SESSION_VERSION=5"}, true},
        {{"KDE_SESSION_VERSION=5"}, false},
        {{}, false},
    };
    for (const auto &test : cases) {
        QProcessEnvironment environment;
        for (const QString &variable : test.variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        EXPECT_EQ(Platform::isPlasma5Session(environment), test.plasma5) << test.variables.join(u' ').toStdString();
    }
}

// Where the wallet service of a Plasma 5 session answers, the items are
// those it keeps (where they were stored before); everywhere else, and where
// it does not answer, those of the Secret Service.
TEST(KeychainChoice, APlasma5SessionKeepsItsItemsInKWalletWhileItAnswers)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection client = bus.connect(QStringLiteral("choice-client"));
    QProcessEnvironment plasma;
    plasma.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    plasma.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    const std::chrono::seconds wait{2};
    const auto chosen = [&](const QProcessEnvironment &environment) {
        return QCoro::waitFor(Platform::chooseKeychain(client, environment, wait));
    };
    EXPECT_TRUE(dynamic_cast<Platform::SecretServiceKeychain *>(chosen(plasma).get()));

    FakeKWalletd kwalletd;
    ASSERT_TRUE(kwalletd.serve(bus.connect(QStringLiteral("kwalletd"))));
    const QString account = newAccount();
    kwalletd.put(QString::fromLatin1(FakeKWalletd::walletName), QStringLiteral("com.carmadel.mac.auth"), account,
                 {FakeKWalletd::password, "from-the-wallet"});
    EXPECT_TRUE(dynamic_cast<Platform::KWalletKeychain *>(chosen(plasma).get()));
    EXPECT_TRUE(dynamic_cast<Platform::SecretServiceKeychain *>(chosen(gnome()).get()));

    Platform::DBusSecureStore store(client, plasma, wait);
    QCoro::waitFor(store.load({account}, Prompt::allowed));
    EXPECT_EQ(store.get(account), QStringLiteral("from-the-wallet"));
}

#include "securestoretest.moc"
